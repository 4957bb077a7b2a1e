#include "wallet_app/reply_text.h"

#include <algorithm>
#include <string_view>

#include "common/utf8.h"
#include "wallets/wallet_bytes.h"

namespace brevane::app {

namespace {

std::string_view raw_text(core::ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The bytes whose lossy text the trim keeps: from the first character that is no white space to
// the end of the last one. An ill-formed subpart reads as U+FFFD, which is no white space.
std::string_view untrimmed_span(std::string_view raw) {
  std::size_t begin = raw.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < raw.size();) {
    const core::Utf8Step step = core::utf8_lossy_step(raw, pos);
    if (!step.cp || !core::is_unicode_white_space(*step.cp)) {
      begin = std::min(begin, pos);
      end = pos + step.length;
    }
    pos += step.length;
  }
  return begin < end ? raw.substr(begin, end - begin) : std::string_view();
}

}  // namespace

std::string trimmed_lossy_text(core::ByteView bytes) {
  return core::utf8_lossy(untrimmed_span(raw_text(bytes)));
}

std::string node_text(core::ByteView bytes) {
  // Only the characters shown are converted: each step is one character of the lossy text.
  const std::string_view kept = untrimmed_span(raw_text(bytes));
  std::size_t pos = 0;
  for (std::size_t count = 0; count < kNodeTextLimit && pos < kept.size(); ++count) {
    pos += core::utf8_lossy_step(kept, pos).length;
  }
  std::string text = core::utf8_lossy(kept.substr(0, pos));
  if (pos < kept.size()) text += "\u2026";
  return text;
}

std::optional<std::string> node_error_text(core::ByteView reply) {
  // Only the leading characters decide, so a long reply is not copied to find its first six:
  // skip the white space the trim would drop, then compare. A byte that starts no character
  // would become U+FFFD, which is no white space and no 'e', so it ends the walk like any other.
  const std::string_view raw(reinterpret_cast<const char*>(reply.data()), reply.size());
  std::size_t start = 0;
  for (std::size_t pos = 0; pos < raw.size(); start = pos) {
    const auto cp = core::utf8_next(raw, pos);
    if (!cp || !core::is_unicode_white_space(*cp)) break;
  }
  if (!raw.substr(start).starts_with("error:")) return std::nullopt;
  return node_text(reply);
}

std::string reply_refusal(std::string_view reply, std::string_view node, std::string_view what) {
  std::string text(reply);
  text += " response refused: node ";
  text += node;
  text += " answered ";
  text += what;
  text += '.';
  return text;
}

namespace reply_detail {

std::string address_text(core::ByteView bytes) {
  return core::short_address_to_text(bytes).value_or(std::string());
}

std::string optional_address_text(core::ByteView bytes) {
  if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) return {};
  return address_text(bytes);
}

std::string decimal(std::uint64_t value) {
  return std::to_string(value);
}

std::string grouped_decimal(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace reply_detail
}  // namespace brevane::app
