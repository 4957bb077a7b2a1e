#include "common/exact_json.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <utility>

#include "common/json_text.h"

namespace brevane::core {

// Builds the flat node list from the parser's events.
struct ExactJsonBuilder {
  using Json = nlohmann::ordered_json;
  using Kind = ExactJson::Kind;

  struct Open {
    std::size_t node;
    // Object members: key -> position of its value among the node's children.
    std::unordered_map<std::string, std::size_t> keys;
  };

  ExactJsonBuilder(std::string_view text, std::size_t depth_limit)
      : text(text), depth_limit(depth_limit) {
    doc.nodes_.clear();
  }

  std::string_view text;
  std::size_t depth_limit;
  ExactJson doc;
  std::vector<Open> open;
  std::string pending_key;
  std::string error;

  std::size_t add(Kind kind, std::string text) {
    const std::size_t index = doc.nodes_.size();
    doc.nodes_.push_back({kind, std::move(text), {}});
    if (open.empty()) return index;
    Open& parent = open.back();
    auto& children = doc.nodes_[parent.node].children;
    if (doc.nodes_[parent.node].kind == Kind::kArray) {
      children.push_back(index);
      return index;
    }
    if (auto it = parent.keys.find(pending_key); it != parent.keys.end()) {
      // A repeated key keeps its first place; the earlier value is left unreferenced.
      children[it->second] = index;
      return index;
    }
    const std::size_t key_node = doc.nodes_.size();
    doc.nodes_.push_back({Kind::kString, pending_key, {}});
    auto& members = doc.nodes_[parent.node].children;
    members.push_back(key_node);
    members.push_back(index);
    parent.keys.emplace(std::move(pending_key), members.size() - 1);
    return index;
  }

  bool null() {
    add(Kind::kNull, {});
    return true;
  }
  bool boolean(bool value) {
    add(Kind::kBoolean, value ? "true" : "false");
    return true;
  }
  bool number_integer(Json::number_integer_t value) {
    add(Kind::kNumber, std::to_string(value));
    return true;
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    add(Kind::kNumber, std::to_string(value));
    return true;
  }
  // The parser hands over the number's own text: it is kept, so no digit is lost to a double.
  bool number_float(Json::number_float_t, const Json::string_t& text) {
    add(Kind::kNumber, text);
    return true;
  }
  bool string(Json::string_t& value) {
    add(Kind::kString, std::move(value));
    return true;
  }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return start(Kind::kObject); }
  bool key(Json::string_t& value) {
    pending_key = std::move(value);
    return true;
  }
  bool end_object() {
    open.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return start(Kind::kArray); }
  bool start(Kind kind) {
    if (open.size() >= depth_limit) {
      error = json_too_deep(depth_limit);
      return false;
    }
    open.push_back({add(kind, {}), {}});
    return true;
  }
  bool end_array() {
    open.pop_back();
    return true;
  }
  // In words, as the other readers of stored and fetched documents say it: the parser's own
  // text ("[json.exception.parse_error.101] ...") means nothing to the person.
  bool parse_error(std::size_t byte, const std::string&, const nlohmann::detail::exception& e) {
    error = json_parse_failure_words(text, byte, e.id);
    return false;
  }
};

ExactJson::ExactJson() : nodes_(1) {}

std::expected<ExactJson, std::string> parse_exact_json(std::string_view text,
                                                       std::size_t depth_limit) {
  ExactJsonBuilder builder(text, depth_limit);
  const bool ok = nlohmann::ordered_json::sax_parse(text.begin(), text.end(), &builder);
  if (!ok || builder.doc.nodes_.empty()) {
    return std::unexpected(builder.error.empty() ? std::string("invalid JSON") : builder.error);
  }
  if (auto nul = json_nul_refusal(text)) return std::unexpected(std::move(*nul));
  return std::move(builder.doc);
}

std::expected<ExactJson, std::string> parse_exact_json(std::string_view text) {
  return parse_exact_json(text, kJsonDepthLimit);
}

std::expected<std::string, std::string> bounded_pretty_json(const nlohmann::ordered_json& value) {
  std::string compact;
  try {
    compact = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
  } catch (const nlohmann::ordered_json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  auto parsed = parse_exact_json(compact);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return parsed->pretty();
}

std::expected<ExactJson, std::string> ExactJson::member(std::string_view key) const {
  if (kind() != Kind::kObject) return std::unexpected("not an object");
  const auto& members = nodes_[0].children;
  for (std::size_t i = 0; i + 1 < members.size(); i += 2) {
    if (nodes_[members[i]].text == key) {
      ExactJson out;
      out.nodes_.clear();
      out.copy_from(*this, members[i + 1]);
      return out;
    }
  }
  return std::unexpected("no member");
}

const std::string* ExactJson::string_value() const {
  return kind() == Kind::kString ? &nodes_[0].text : nullptr;
}

std::size_t ExactJson::copy_from(const ExactJson& other, std::size_t root) {
  const std::size_t top = nodes_.size();
  nodes_.push_back({other.nodes_[root].kind, other.nodes_[root].text, {}});
  std::vector<std::pair<std::size_t, std::size_t>> todo{{root, top}};
  while (!todo.empty()) {
    const auto [from, to] = todo.back();
    todo.pop_back();
    for (const std::size_t child : other.nodes_[from].children) {
      const std::size_t copy = nodes_.size();
      nodes_.push_back({other.nodes_[child].kind, other.nodes_[child].text, {}});
      nodes_[to].children.push_back(copy);
      todo.emplace_back(child, copy);
    }
  }
  return top;
}

ExactJson ExactJson::object(const std::vector<std::pair<std::string, const ExactJson*>>& members) {
  ExactJson out;
  out.nodes_[0].kind = Kind::kObject;
  for (const auto& [key, value] : members) {
    const std::size_t key_node = out.nodes_.size();
    out.nodes_.push_back({Kind::kString, key, {}});
    const std::size_t value_node = out.copy_from(*value, 0);
    out.nodes_[0].children.push_back(key_node);
    out.nodes_[0].children.push_back(value_node);
  }
  return out;
}

ExactJson ExactJson::text(std::string value) {
  ExactJson out;
  out.nodes_[0] = {Kind::kString, std::move(value), {}};
  return out;
}

ExactJson ExactJson::boolean(bool value) {
  ExactJson out;
  out.nodes_[0] = {Kind::kBoolean, value ? "true" : "false", {}};
  return out;
}

namespace {

// The pretty form's white space. Lines at `depth` are indented only down to kMaxIndentedDepth;
// anything nested deeper is written compactly. Every run of white space is charged against
// `room`: once a run would not fit, the rest of the document is written compactly, whatever its
// shape.
struct WhiteSpace {
  std::string& out;
  std::size_t room;
  bool indenting;

  bool white(std::size_t depth, std::size_t bytes) {
    if (!indenting || depth > kMaxIndentedDepth) return false;
    if (bytes > room) {
      indenting = false;
      return false;
    }
    room -= bytes;
    return true;
  }
  // A line break and the indentation of `level`, between members at `depth`.
  void line(std::size_t depth, std::size_t level) {
    if (!white(depth, 1 + level * 2)) return;
    out.push_back('\n');
    out.append(level * 2, ' ');
  }
};

}  // namespace

void ExactJson::write(std::string& out, bool pretty, std::size_t room) const {
  struct Frame {
    std::size_t node;
    std::size_t next;
  };
  std::vector<Frame> stack;
  WhiteSpace space{out, room, pretty};
  const auto white = [&](std::size_t depth, std::size_t bytes) {
    return space.white(depth, bytes);
  };
  const auto line = [&](std::size_t depth, std::size_t level) { space.line(depth, level); };
  const auto begin_value = [&](std::size_t index) {
    const Node& node = nodes_[index];
    switch (node.kind) {
      case Kind::kNull:
        out += "null";
        break;
      case Kind::kBoolean:
      case Kind::kNumber:
        out += node.text;
        break;
      case Kind::kString:
        append_json_string(out, node.text);
        break;
      case Kind::kArray:
      case Kind::kObject: {
        const bool object = node.kind == Kind::kObject;
        if (node.children.empty()) {
          out += object ? "{}" : "[]";
        } else {
          out.push_back(object ? '{' : '[');
          stack.push_back({index, 0});
        }
        break;
      }
    }
  };
  begin_value(0);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const Node& node = nodes_[frame.node];
    const bool object = node.kind == Kind::kObject;
    const std::size_t depth = stack.size();  // of the members
    if (frame.next >= node.children.size()) {
      stack.pop_back();
      line(depth, depth - 1);
      out.push_back(object ? '}' : ']');
      continue;
    }
    if (frame.next != 0) out.push_back(',');
    line(depth, depth);
    std::size_t value = node.children[frame.next];
    if (object) {
      append_json_string(out, nodes_[value].text);
      out += white(depth, 1) ? ": " : ":";
      value = node.children[frame.next + 1];
      frame.next += 2;
    } else {
      frame.next += 1;
    }
    begin_value(value);  // may grow the stack: `frame` is not used after this
  }
}

void ExactJson::append_compact(std::string& out) const {
  write(out, false, 0);
}

std::string ExactJson::compact() const {
  std::string out;
  write(out, false, 0);
  return out;
}

std::string pretty_from_compact(std::string_view compact) {
  // The same white space as ExactJson::write, charged the same way; the compact form already
  // holds every value as the writer writes it, so values are copied through unchanged.
  std::string out;
  out.reserve(compact.size() * 2);
  WhiteSpace space{out, 3 * compact.size(), true};
  const auto white = [&](std::size_t depth, std::size_t bytes) {
    return space.white(depth, bytes);
  };
  const auto line = [&](std::size_t depth, std::size_t level) { space.line(depth, level); };
  std::size_t depth = 0;  // of the members of the innermost open container
  std::size_t at = 0;
  const std::size_t size = compact.size();
  while (at < size) {
    if (!space.indenting) {
      // Past the white-space share the rest is written as it stands.
      out.append(compact.substr(at));
      break;
    }
    const char c = compact[at];
    switch (c) {
      case '"': {
        // The closing quote is the first one not escaped by an odd run of backslashes.
        std::size_t end = at + 1;
        while (true) {
          end = compact.find('"', end);
          if (end == std::string_view::npos) {
            end = size - 1;
            break;
          }
          std::size_t slashes = 0;
          while (compact[end - 1 - slashes] == '\\') ++slashes;
          if (slashes % 2 == 0) break;
          ++end;
        }
        out.append(compact.substr(at, end + 1 - at));
        at = end + 1;
        break;
      }
      case '{':
      case '[':
        if (at + 1 < size && compact[at + 1] == (c == '{' ? '}' : ']')) {
          out.append(compact.substr(at, 2));
          at += 2;
          break;
        }
        out.push_back(c);
        ++depth;
        line(depth, depth);
        ++at;
        break;
      case '}':
      case ']':
        if (depth > 0) {
          line(depth, depth - 1);
          --depth;
        }
        out.push_back(c);
        ++at;
        break;
      case ',':
        out.push_back(',');
        line(depth, depth);
        ++at;
        break;
      case ':':
        out += white(depth, 1) ? ": " : ":";
        ++at;
        break;
      default: {
        // A number, true, false or null, up to the next mark.
        const std::size_t end = compact.find_first_of(",:]}\"[{", at);
        const std::size_t stop = end == std::string_view::npos ? size : end;
        out.append(compact.substr(at, stop - at));
        at = stop;
        break;
      }
    }
  }
  return out;
}

std::string ExactJson::pretty() const {
  // The white space may add up to three times the compact form, so that the whole stays within
  // four times it: a normal document is written in full pretty form, a hostile shape (long lists
  // of tiny containers deep down) only until its share is spent.
  std::string out;
  write(out, false, 0);
  const std::size_t room = 3 * out.size();
  out.clear();
  write(out, true, room);
  return out;
}

}  // namespace brevane::core
