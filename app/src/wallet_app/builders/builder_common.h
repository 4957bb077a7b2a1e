#pragma once
// The common end of every builder: the time stamp, the signature over the transaction hash, and
// the flat signed JSON made from the unsigned record's JSON value.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "blocks/signing.h"
#include "wallet_app/signing_unlock.h"

namespace brevane::app {

// The current UTC time in whole Unix seconds, its low 32 bits.
std::uint32_t transaction_time_now();

// The flat signed JSON: the unsigned record's members in their order, its "time" written as
// "timestamp", then "hash" and "signature".
nlohmann::ordered_json flat_signed_json(const nlohmann::ordered_json& unsigned_value,
                                        std::string_view hash, std::string_view signature);

// Copies the members of a JSON object in order, renaming "time" to "timestamp".
nlohmann::ordered_json flat_unsigned_fields(const nlohmann::ordered_json& unsigned_value);

}  // namespace brevane::app
