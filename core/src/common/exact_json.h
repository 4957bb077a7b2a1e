#pragma once
// JSON documents read and written again without changing a value: object members keep the order
// in which they stood, and every number keeps its own text where a 64-bit integer or a double
// could not hold it exactly (large integers, long fractions). Used where a document from the page
// or from a gateway is stored or passed on without being interpreted.
#include <cstddef>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace brevane::core {

// The deepest level that the pretty form indents. Members nested deeper are written compactly, so
// a deeply nested document costs no more than a few times its compact size to write.
inline constexpr std::size_t kMaxIndentedDepth = 8;

class ExactJson {
 public:
  enum class Kind { kNull, kBoolean, kNumber, kString, kArray, kObject };

  // The JSON null.
  ExactJson();

  Kind kind() const { return nodes_[0].kind; }
  // The member `key` of a top-level object, as its own document; nothing when the document is
  // not an object or has no such member.
  std::expected<ExactJson, std::string> member(std::string_view key) const;
  // The text of a top-level string.
  const std::string* string_value() const;

  // Compact form (no white space), appended to `out`.
  void append_compact(std::string& out) const;
  std::string compact() const;
  // Pretty form: two spaces of indentation per level, each member and element on its own line,
  // ": " between key and value, empty containers as "{}" and "[]", characters outside ASCII as
  // they are, no line break at the end. A container whose members stand deeper than
  // kMaxIndentedDepth is written compactly within its brackets. The white space added is at most
  // three times the compact form: once the next line break, indentation or space would pass
  // that, the rest of the document is written compactly, so no shape grows past four times.
  std::string pretty() const;

  // Builds an object document from members that are documents of their own, in this order.
  static ExactJson object(const std::vector<std::pair<std::string, const ExactJson*>>& members);
  static ExactJson text(std::string value);
  static ExactJson boolean(bool value);

 private:
  friend struct ExactJsonBuilder;
  friend std::expected<ExactJson, std::string> parse_exact_json(std::string_view text,
                                                                std::size_t depth_limit);
  // Nodes live in one flat list (node 0 is the root), so neither writing nor destroying a deeply
  // nested document recurses.
  struct Node {
    Kind kind = Kind::kNull;
    std::string text;                   // number text, string value, "true"/"false"
    std::vector<std::size_t> children;  // elements, or members (each a key node then a value)
  };
  void write(std::string& out, bool pretty, std::size_t room) const;
  std::size_t copy_from(const ExactJson& other, std::size_t node);

  std::vector<Node> nodes_;
};

// Parses one JSON value with white space around it and nothing else. A key given twice in one
// object keeps its first place and takes the later value. Nesting deeper than `depth_limit`
// fails with json_too_deep(depth_limit) of json_text.h; other faults in the words of
// json_parse_failure_words ("its text is not JSON (at line 1, column 2)").
std::expected<ExactJson, std::string> parse_exact_json(std::string_view text,
                                                       std::size_t depth_limit);
// The same with kJsonDepthLimit of json_text.h, the limit of every reader of outside JSON.
std::expected<ExactJson, std::string> parse_exact_json(std::string_view text);

// The pretty form that ExactJson::pretty gives of the document whose compact form is `compact`,
// written straight from the text without building the document, for a writer whose own output
// is already that compact form. `compact` must be exactly what ExactJson::compact gives (no white
// space, no key given twice, strings as append_json_string writes them); of any other text the
// result is unspecified.
std::string pretty_from_compact(std::string_view compact);

// A parsed document in the pretty form of ExactJson::pretty, so that a document that came from
// outside, written again, stays within four times its compact size whatever its shape. Fails
// with the JSON writer's message (a text that is not UTF-8) or the parser's (nesting deeper than
// kJsonDepthLimit).
std::expected<std::string, std::string> bounded_pretty_json(const nlohmann::ordered_json& value);

}  // namespace brevane::core
