#pragma once
// The canonical compact JSON of an unsigned record: the exact bytes its transaction hash is made
// from. No white space, keys in declaration order, integers (128-bit included) as bare digits,
// texts exactly as held with only the escapes of append_json_string ('/', 0x7F and non-ASCII,
// well-formed or not, pass unchanged).
#include <string>
#include <string_view>

#include "blocks/record_fields.h"
#include "common/json_text.h"
#include "crypto/skein256.h"

namespace brevane::core {

void append_compact_number(std::string& out, u128 value);
void append_compact_number(std::string& out, i128 value);

namespace compact_detail {

template <class R>
struct Writer {
  std::string& out;
  const R& record;

  void key(std::string_view name) {
    out += ",\"";
    out += name;
    out += "\":";
  }
  template <class T>
  void operator()(const UintField<R, T>& f) {
    key(f.name);
    append_compact_number(out, u128{record.*f.member});
  }
  void operator()(const TimeField<R>& f) {
    key(f.name);
    append_compact_number(out, u128{record.*f.member});
  }
  void operator()(const TextField<R>& f) { text(f.name, record.*f.member); }
  void operator()(const AddressField<R>& f) { text(f.name, record.*f.member); }
  void operator()(const HexField<R>& f) { text(f.name, record.*f.member); }
  template <class T>
  void operator()(const StorageValueField<R, T>& f) {
    key("value");
    const T& v = record.*f.member;
    if constexpr (std::is_same_v<T, bool>) {
      out += v ? "true" : "false";
    } else if constexpr (std::is_signed_v<T> || std::is_same_v<T, i128>) {
      append_compact_number(out, i128{v});
    } else {
      append_compact_number(out, u128{v});
    }
  }
  void text(std::string_view name, const std::string& value) {
    key(name);
    append_json_string(out, value, InvalidUtf8::kPassThrough);
  }
};

}  // namespace compact_detail

// The canonical compact JSON of any of the 25 hashed unsigned records. Never fails.
template <UnsignedRecord R>
requires(is_hashed_kind(RecordFields<R>::kind)) std::string compact_json_bytes(const R& record) {
  std::string out;
  out.reserve(256);
  out += "{\"txtype\":";
  append_compact_number(out, u128{record.txtype});
  for_each_field<R>(compact_detail::Writer<R>{out, record});
  out += '}';
  return out;
}

// The transaction hash: skein256_hex of the compact JSON.
template <UnsignedRecord R>
requires(is_hashed_kind(RecordFields<R>::kind)) std::string transaction_hash(const R& record) {
  return skein256_hex(compact_json_bytes(record));
}

}  // namespace brevane::core
