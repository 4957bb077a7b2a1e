/*
 * Counts a JSON document's values, entries, nesting and text sizes as the parser reports them, and
 * words the refusal once a limit is passed. LimitedSax asks the counter before its inner handler,
 * and a false answer stops the parse. The length of the whole text is checked before parsing and
 * the search for a NUL byte comes after it.
 */
#include "common/json_limits.h"

#include "common/json_text.h"

namespace brevane::core {
namespace {

// Takes every event and builds nothing: the check alone.
struct CountOnly {
  using Json = nlohmann::ordered_json;
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
  bool string(Json::string_t&) { return true; }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return true; }
  bool key(Json::string_t&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  // Answering false ends the read without an exception; LimitedSax has noted the place before it
  // calls this.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }
};

}  // namespace

std::string json_longer_than(std::size_t bytes) {
  return "it is longer than " + std::to_string(bytes) + " bytes";
}

// Raised before the comparison, so a limit of 3 takes three values and refuses the fourth. Keys
// are not values.
bool JsonLimitCounter::value() {
  if (++values_ > limits_.values) {
    return refuse("it holds more than " + std::to_string(limits_.values) + " values");
  }
  return true;
}

// The top-level value stands in no list, so it adds no entry.
bool JsonLimitCounter::entry() {
  // A member was counted at its key; an element is counted here.
  if (open_.empty() || open_.back().second) return true;
  if (++open_.back().first > limits_.entries) {
    return refuse("it holds more than " + std::to_string(limits_.entries) + " entries in one list");
  }
  return true;
}

bool JsonLimitCounter::within_text(std::size_t size) {
  if (size > limits_.string_bytes) {
    return refuse("it holds a text longer than " + std::to_string(limits_.string_bytes) + " bytes");
  }
  return true;
}

// The container is counted as an entry of its parent before it is pushed; afterwards it would
// count towards itself. With a depth limit of 2, the third container open at once is refused.
bool JsonLimitCounter::open(bool object) {
  if (!entry() || !value()) return false;
  if (open_.size() >= limits_.depth) return refuse(json_too_deep(limits_.depth));
  open_.emplace_back(0, object);
  return true;
}

// Counts the member here, so entry() skips its value. A key given twice counts twice.
bool JsonLimitCounter::key(std::size_t size) {
  if (!within_text(size)) return false;
  if (!open_.empty() && ++open_.back().first > limits_.entries) {
    return refuse("it holds more than " + std::to_string(limits_.entries) + " entries in one list");
  }
  return true;
}

std::expected<void, JsonRefusal> json_text_readable(std::string_view text,
                                                    const JsonLimits& limits) {
  if (text.size() > limits.bytes) {
    return std::unexpected(JsonRefusal{JsonFault::kPastLimit, json_longer_than(limits.bytes)});
  }
  return {};
}

std::expected<void, JsonRefusal> json_read_whole(std::string_view text) {
  if (auto nul = json_nul_refusal(text)) {
    return std::unexpected(JsonRefusal{JsonFault::kNotJson, std::move(*nul)});
  }
  return {};
}

JsonRefusal json_read_refusal(std::string_view text, const JsonLimitCounter& counter, bool not_json,
                              std::size_t place) {
  // A passed limit comes first, since it ends the read without a parse error.
  if (!counter.refusal.empty()) return {JsonFault::kPastLimit, counter.refusal};
  // Place 0 means that no position was reported, as when the inner handler refused an event.
  if (not_json && place > 0) {
    return {JsonFault::kNotJson, "its text is not JSON (" + json_text_place(text, place) + ")"};
  }
  return {JsonFault::kNotJson, "its text is not JSON"};
}

std::expected<void, JsonRefusal> check_json_within(std::string_view text,
                                                   const JsonLimits& limits) {
  CountOnly nothing;
  return read_json_within(text, limits, nothing);
}

}  // namespace brevane::core
