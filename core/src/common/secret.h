#pragma once
// Holders for secrets (private keys, wallet keys, seeds, decrypted text) that wipe their bytes
// with OPENSSL_cleanse when they are destroyed or replaced.
#include <openssl/crypto.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.h"

namespace brevane::core {

// Wipes a buffer in place.
inline void wipe(void* data, std::size_t size) {
  if (size != 0) OPENSSL_cleanse(data, size);
}
// Wipes the string's whole buffer, not only its current length: a string that was moved from or
// shortened may still hold earlier bytes beyond its size (a short one in its inline buffer).
inline void wipe(std::string& s) {
  s.resize(s.capacity());
  wipe(s.data(), s.size());
  s.clear();
}
inline void wipe(Bytes& b) {
  wipe(b.data(), b.size());
  b.clear();
}

// `prefix`, then `text`, then `suffix` in one string sized once, so that no regrown copy of
// `text` is left in freed memory; `text` is wiped.
inline std::string join_wiping(std::string_view prefix, std::string& text,
                               std::string_view suffix) {
  std::string out;
  out.reserve(prefix.size() + text.size() + suffix.size());
  out.append(prefix).append(text).append(suffix);
  wipe(text);
  return out;
}

class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size) : bytes_(size) {}
  explicit SecretBytes(Bytes bytes) : bytes_(std::move(bytes)) {}
  SecretBytes(const SecretBytes& other) : bytes_(other.bytes_) {}
  SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}
  SecretBytes& operator=(SecretBytes other) noexcept {
    wipe(bytes_);
    bytes_ = std::move(other.bytes_);
    return *this;
  }
  ~SecretBytes() { wipe(bytes_); }

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
  std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  ByteView view() const { return bytes_; }
  std::span<std::uint8_t> span() { return bytes_; }

 private:
  Bytes bytes_;
};

class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string text) : text_(std::move(text)) { wipe(text); }
  explicit SecretString(std::string_view text) : text_(text) {}
  SecretString(const SecretString& other) : text_(other.text_) {}
  SecretString(SecretString&& other) noexcept : text_(std::move(other.text_)) {
    // A moved-from short string may keep its bytes in the inline buffer.
    wipe(other.text_);
  }
  SecretString& operator=(SecretString other) noexcept {
    wipe(text_);
    text_ = std::move(other.text_);
    wipe(other.text_);
    return *this;
  }
  ~SecretString() { wipe(text_); }

  const std::string& str() const { return text_; }
  std::string_view view() const { return text_; }
  bool empty() const { return text_.empty(); }
  std::size_t size() const { return text_.size(); }
  friend bool operator==(const SecretString& a, const SecretString& b) {
    return a.text_ == b.text_;
  }

 private:
  std::string text_;
};

}  // namespace brevane::core
