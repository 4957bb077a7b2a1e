#pragma once
// Binary transactions from a node back into the display JSON of their signed records.
#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "common/bytes.h"

namespace brevane::core {

// The JSON value of the signed record of one binary transaction of kind 0-12 or 100-113
// (128-bit storage values as decimal text). Fails with "Transaction payload was empty.",
// "Unknown transaction type: <n>", or the kind's "Failed to decode ... transaction: " prefix
// and the reader's text ("Invalid Byte Count", an address field's text, ...).
std::expected<nlohmann::ordered_json, std::string> decode_transaction(ByteView bytes);

}  // namespace brevane::core
