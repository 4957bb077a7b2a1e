#include "wallet_app/reply_text.h"

#include <algorithm>
#include <string_view>

#include "common/utf8.h"
#include "wallets/wallet_bytes.h"

namespace brevane::app {

std::string trimmed_lossy_text(core::ByteView bytes) {
  const std::string lossy =
      core::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return std::string(core::trim_unicode(lossy));
}

std::string node_text(core::ByteView bytes) {
  std::string text = trimmed_lossy_text(bytes);
  std::size_t pos = 0;
  for (std::size_t count = 0; count < kNodeTextLimit && pos < text.size(); ++count) {
    core::utf8_next(text, pos);  // the text is valid UTF-8 here
  }
  if (pos < text.size()) {
    text.resize(pos);
    text += "\u2026";
  }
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
