#pragma once
// The limits a stored JSON document is read under, counted while the parser reads it: a document
// past one of them is refused before anything is built from it, so what a reader builds stays a
// small multiple of a document within them, whatever its shape.
#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevane::core {

struct JsonLimits {
  std::size_t bytes = 0;         // the whole text
  std::size_t values = 0;        // every value of the document, containers included
  std::size_t string_bytes = 0;  // the longest string or key, unescaped
  std::size_t depth = 0;         // arrays and objects open at once
  std::size_t entries = 0;       // the most elements (or members) of one array (or object)
};

// Why a text was refused: it passes one of the limits, or it is not one whole JSON document.
enum class JsonFault { kPastLimit, kNotJson };
struct JsonRefusal {
  JsonFault fault = JsonFault::kNotJson;
  std::string reason;
};

// The texts of the limits, as every reader words them: "it is longer than N bytes", "it holds
// more than N values", "it holds a text longer than N bytes", json_too_deep(N), "it holds more
// than N entries in one list".
std::string json_longer_than(std::size_t bytes);

// Counts a document's events against its limits; each step answers false once a limit is passed,
// leaving the reason in `refusal`. Its memory is one count per open container.
class JsonLimitCounter {
 public:
  explicit JsonLimitCounter(const JsonLimits& limits) : limits_(limits) {}

  bool scalar() { return entry() && value(); }
  bool text(std::size_t size) { return scalar() && within_text(size); }
  bool open(bool object);
  bool key(std::size_t size);
  void close() {
    if (!open_.empty()) open_.pop_back();
  }

  std::string refusal;

 private:
  bool value();
  bool entry();
  bool within_text(std::size_t size);
  bool refuse(std::string reason) {
    refusal = std::move(reason);
    return false;
  }

  JsonLimits limits_;
  std::size_t values_ = 0;
  std::vector<std::pair<std::size_t, bool>> open_;  // entries so far, and whether an object
};

// A SAX handler that counts every event against the limits before passing it to `Inner` (any
// SAX handler of nlohmann's interface), so a kind's own reader is refused at the first event
// past a limit.
template <class Inner>
struct LimitedSax {
  using Json = nlohmann::ordered_json;

  LimitedSax(const JsonLimits& limits, Inner& inner) : counter(limits), inner(inner) {}

  bool null() { return counter.scalar() && inner.null(); }
  bool boolean(bool v) { return counter.scalar() && inner.boolean(v); }
  bool number_integer(Json::number_integer_t v) {
    return counter.scalar() && inner.number_integer(v);
  }
  bool number_unsigned(Json::number_unsigned_t v) {
    return counter.scalar() && inner.number_unsigned(v);
  }
  bool number_float(Json::number_float_t v, const Json::string_t& raw) {
    return counter.scalar() && inner.number_float(v, raw);
  }
  bool string(Json::string_t& v) { return counter.text(v.size()) && inner.string(v); }
  bool binary(Json::binary_t& v) { return inner.binary(v); }
  bool start_object(std::size_t n) { return counter.open(true) && inner.start_object(n); }
  bool key(Json::string_t& v) { return counter.key(v.size()) && inner.key(v); }
  bool end_object() {
    counter.close();
    return inner.end_object();
  }
  bool start_array(std::size_t n) { return counter.open(false) && inner.start_array(n); }
  bool end_array() {
    counter.close();
    return inner.end_array();
  }
  bool parse_error(std::size_t at, const std::string& token, const nlohmann::detail::exception& e) {
    not_json = true;
    place = at;
    return inner.parse_error(at, token, e);
  }

  JsonLimitCounter counter;
  Inner& inner;
  bool not_json = false;
  std::size_t place = 0;
};

// Runs `inner` over `text` under `limits`. Nothing when the text is one whole JSON document within
// them and `inner` took every event. A text longer than `limits.bytes`, a limit passed, a NUL byte
// (no JSON text holds one, and the parser would take it for the end) or text that is not JSON is
// refused with its reason ("its text is not JSON (at line L, column C)"); `inner` refusing an
// event is refused as kNotJson with the reason "its text is not JSON", for the caller to name
// what its own handler found.
template <class Inner>
std::expected<void, JsonRefusal> read_json_within(std::string_view text, const JsonLimits& limits,
                                                  Inner& inner);

// The check alone: read_json_within with a handler that builds nothing.
std::expected<void, JsonRefusal> check_json_within(std::string_view text, const JsonLimits& limits);

// The part of read_json_within that is not a template: the checks of the whole text before it is
// read, and the reason of a refused read.
std::expected<void, JsonRefusal> json_text_readable(std::string_view text,
                                                    const JsonLimits& limits);
// After a read that took every event: the parser stops at a NUL byte as at the end, so a text
// that holds one was read only up to it.
std::expected<void, JsonRefusal> json_read_whole(std::string_view text);
JsonRefusal json_read_refusal(std::string_view text, const JsonLimitCounter& counter, bool not_json,
                              std::size_t place);

template <class Inner>
std::expected<void, JsonRefusal> read_json_within(std::string_view text, const JsonLimits& limits,
                                                  Inner& inner) {
  if (auto readable = json_text_readable(text, limits); !readable) return readable;
  LimitedSax<Inner> sax(limits, inner);
  bool ok = false;
  try {
    ok = nlohmann::ordered_json::sax_parse(text.begin(), text.end(), &sax);
  } catch (const nlohmann::ordered_json::exception&) {
    ok = false;
    sax.not_json = true;
  }
  if (ok) return json_read_whole(text);
  return std::unexpected(json_read_refusal(text, sax.counter, sax.not_json, sax.place));
}

}  // namespace brevane::core
