#pragma once
// JSON text shared by every writer and reader: string escaping, the quoting of a text inside an
// error message, and the "invalid type: X, expected Y" description of a value.
#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace brevane::core {

// What the escaper does with bytes that are not well-formed UTF-8.
enum class InvalidUtf8 {
  kPassThrough,  // copied unchanged (hashed texts keep their exact bytes)
  kReplace,      // each ill-formed subpart becomes U+FFFD, so the output is always valid JSON
};

// Appends `text` as a JSON string: `\"`, `\\`, `\b`, `\t`, `\n`, `\f`, `\r`, `\u00xx` (lower-case
// hex) for the other bytes below 0x20; every other byte ('/', 0x7F, non-ASCII) unchanged.
void append_json_string(std::string& out, std::string_view text,
                        InvalidUtf8 invalid = InvalidUtf8::kReplace);

// Appends a JSON document compactly, object members in their stored order; ill-formed UTF-8 in
// its strings becomes U+FFFD.
void append_json_document(std::string& out, const nlohmann::ordered_json& document);

// The deepest nesting of arrays and objects that a reader of outside JSON accepts (the parsers
// below and the wallet-file reader). Walks over a parsed document may recurse, and the pretty
// writers indent by depth, so both stay bounded by it; nothing this program writes comes near it.
inline constexpr std::size_t kJsonDepthLimit = 128;

// The parsers' failure text for a document nested deeper than their limit.
std::string json_too_deep(std::size_t limit = kJsonDepthLimit);

// Where a parser stopped, as a person counts: "at line L, column C" of the `read`th byte.
std::string json_text_place(std::string_view text, std::size_t read);

// Nothing when `text` holds no NUL byte; else "its text is not JSON (at line L, column C)" at the
// first one. No JSON text holds one, and nlohmann's parser takes one for the end of its input,
// which would read a document followed by a NUL and anything as the document alone.
std::optional<std::string> json_nul_refusal(std::string_view text);

// True when no array or object of the JSON text (well-formed or not) opens deeper than `limit`;
// a linear scan for texts that are passed on without being parsed.
bool json_nesting_within(std::string_view text, std::size_t limit = kJsonDepthLimit);

// Parses a JSON document, refusing an object that holds one key twice with "duplicate field
// `<key>`" (a parsed value can no longer show it, as the later member replaces the earlier) and
// nesting deeper than kJsonDepthLimit with json_too_deep(); malformed text fails with the
// parser's message.
std::expected<nlohmann::ordered_json, std::string> parse_json_refusing_duplicates(
    std::string_view text);

// Parses one JSON document (any value) exactly: an integer too wide for 64 bits (a 128-bit
// storage value) becomes its decimal text as written, the form the record writers give such
// values, instead of a floating-point approximation. Later members of a repeated key replace
// earlier ones. Nesting deeper than kJsonDepthLimit fails with json_too_deep(); the other
// failures say in words what is wrong: "it is empty", "its text is not JSON (at line L, column
// C)", "it holds a number too large to read".
std::expected<nlohmann::ordered_json, std::string> parse_json_keeping_wide_integers(
    std::string_view text);

// A failed parse of `text` in the words of parse_json_keeping_wide_integers: "it is empty",
// "it holds a number too large to read" (the parser's number overflow, error 406), or "its text is
// not JSON (at line L, column C)" at the `byte`th byte read, as the parser counts them.
std::string json_parse_failure_words(std::string_view text, std::size_t byte, int parser_error_id);

// A text as error messages quote it: between double quotes, with `\"`, `\\`, `\n`, `\r`, `\t`
// and `\u{hex}` (lower-case, no leading zeros) for the other C0 controls and DEL; every other
// character as itself. Ill-formed UTF-8 is shown as U+FFFD.
std::string debug_quoted(std::string_view text);

// What a value is, in the words of type errors: "null", "boolean `true`", "integer `-5`",
// "floating point `1.5`" (shortest decimal form without exponent, ".0" added to whole numbers),
// "string \"a\"" (quoted as debug_quoted does), "sequence" or "map".
std::string describe_json_value(const nlohmann::ordered_json& value);

// The same description for a floating-point number alone.
std::string describe_json_float(double value);

// "invalid type: <found>, expected <expected>", from a value or from a description already made.
std::string invalid_type(const nlohmann::ordered_json& value, std::string_view expected);
std::string invalid_type_message(std::string_view found, std::string_view expected);

}  // namespace brevane::core
