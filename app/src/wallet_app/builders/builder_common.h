#pragma once
// The common end of every builder: the time stamp, the signature over the transaction hash, and
// the flat signed JSON made from the unsigned record's JSON value.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "blocks/signing.h"
#include "wallet_app/signing_unlock.h"

namespace brevane::app {

// The clock every builder reads the current time from: whole Unix seconds. Tests replace it so
// that time-dependent checks (expiry overflow, overdue payments) need no waiting; nullptr puts
// the system clock back. Returns the clock that was in use.
using UnixClock = std::uint64_t (*)();
UnixClock set_builder_clock(UnixClock clock);

// The builders' clock reading in whole Unix seconds.
std::uint64_t builder_unix_seconds();

// The builders' clock reading narrowed to its low 32 bits, the time field of a record.
std::uint32_t transaction_time_now();

// The flat signed JSON: the unsigned record's members in their order, its "time" written as
// "timestamp", then "hash" and "signature".
nlohmann::ordered_json flat_signed_json(const nlohmann::ordered_json& unsigned_value,
                                        std::string_view hash, std::string_view signature);

// The flat signed JSON of a data storage record: the unsigned record's members as
// flat_unsigned_fields lays them out, then "value" when one is given (a stored value's top-level
// form), "hash", the record again under `wrapper` ("unsigned_storagekey"), and "signature".
nlohmann::ordered_json flat_signed_storage_json(nlohmann::ordered_json unsigned_value,
                                                std::string_view wrapper, std::string_view hash,
                                                std::string signature,
                                                std::optional<nlohmann::ordered_json> value = {});

// Copies the members of a JSON object in order, renaming "time" to "timestamp".
nlohmann::ordered_json flat_unsigned_fields(const nlohmann::ordered_json& unsigned_value);

// Nothing when `fee` is at least `minimum`, else "<what> is below the minimum required fee of
// <minimum>.", the text every builder and the saved-file check give a fee under its kind's floor.
std::optional<std::string> fee_at_least(std::uint64_t fee, std::uint64_t minimum,
                                        std::string_view what);

}  // namespace brevane::app
