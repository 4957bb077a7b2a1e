#pragma once
// The fixed-width binary form of signed records, both ways, from their field lists: the kind
// byte, then every field in declaration order (integers least significant byte first, texts
// byte for byte, addresses as 22 bytes, hashes and signatures as the bytes of their hex).
#include <algorithm>
#include <expected>
#include <string>

#include "blocks/record_fields.h"
#include "common/binary_conversions.h"
#include "common/bytes.h"
#include "common/hex.h"
#include "common/little_endian.h"
#include "common/utf8.h"
#include "wallets/wallet_bytes.h"

namespace brevane::core {

namespace binary_detail {

// The width checks that run before anything else is converted.
template <class R>
struct EarlyChecks {
  const R& record;
  std::string failure;
  bool operator()(const TextField<R>& f) {
    if (f.check == WidthCheck::kExactFirst && (record.*f.member).size() != f.width) {
      failure = f.width_failure;
      return false;
    }
    return true;
  }
  template <class U>
  bool operator()(const NestedField<R, U>& f) {
    EarlyChecks<U> nested{record.*f.member, {}};
    if (all_fields<U>(nested)) return true;
    failure = std::move(nested.failure);
    return false;
  }
  bool operator()(const auto&) { return true; }
};

template <class R>
struct Writer {
  Bytes& out;
  const R& record;
  std::string failure;

  template <class T>
  bool operator()(const UintField<R, T>& f) {
    append_le(out, record.*f.member, sizeof(T));
    return true;
  }
  bool operator()(const TimeField<R>& f) {
    append_le(out, record.*f.member, 4);
    return true;
  }
  bool operator()(const TextField<R>& f) {
    const std::string& text = record.*f.member;
    const bool exact = text.size() == f.width;
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0x80) == 0;
    });
    if ((f.check == WidthCheck::kExact && !exact) ||
        (f.check == WidthCheck::kExactAscii && !(exact && ascii))) {
      failure = f.width_failure;
      return false;
    }
    out.insert(out.end(), text.begin(), text.end());
    return true;
  }
  bool operator()(const AddressField<R>& f) {
    const auto bytes = f.vanity ? vanity_address_to_bytes(record.*f.member)
                                : short_address_from_text(record.*f.member);
    if (!bytes) {
      failure = f.invalid;
      return false;
    }
    out.insert(out.end(), bytes->begin(), bytes->end());
    return true;
  }
  bool operator()(const HexField<R>& f) {
    const auto bytes = hex_decode(record.*f.member);
    if (!bytes) {
      failure = std::string(f.hex_failure) + bytes.error();
      return false;
    }
    if (!f.length_failure.empty() && bytes->size() != f.width) {
      failure = f.length_failure;
      return false;
    }
    out.insert(out.end(), bytes->begin(), bytes->end());
    return true;
  }
  template <class T>
  bool operator()(const StorageValueField<R, T>& f) {
    if constexpr (std::is_same_v<T, bool>) {
      out.push_back(record.*f.member ? 1 : 0);
    } else {
      append_le(out, record.*f.member, sizeof(T));
    }
    return true;
  }
  template <class U>
  bool operator()(const NestedField<R, U>& f) {
    Writer<U> nested{out, record.*f.member, {}};
    if (all_fields<U>(nested)) return true;
    failure = std::move(nested.failure);
    return false;
  }
};

template <class R>
struct Reader {
  ByteView body;
  std::size_t pos;
  R& record;
  std::string failure;

  ByteView take(std::size_t width) {
    const auto bytes = body.subspan(pos, width);
    pos += width;
    return bytes;
  }
  template <class T>
  bool operator()(const UintField<R, T>& f) {
    record.*f.member = read_le<T>(take(sizeof(T)));
    return true;
  }
  bool operator()(const TimeField<R>& f) {
    record.*f.member = read_le<std::uint32_t>(take(4));
    return true;
  }
  bool operator()(const TextField<R>& f) {
    const auto bytes = take(f.width);
    if (!f.strict_failure.empty()) {
      std::string text(bytes.begin(), bytes.end());
      if (!is_valid_utf8(text)) {
        failure = f.strict_failure;
        return false;
      }
      record.*f.member = std::move(text);
    } else {
      record.*f.member = bytes_to_utf8_string(bytes);
    }
    return true;
  }
  bool operator()(const AddressField<R>& f) {
    const auto bytes = take(22);
    auto text = f.vanity ? vanity_address_to_text(bytes) : short_address_to_text(bytes);
    if (!text) {
      failure = f.invalid_bytes;
      return false;
    }
    record.*f.member = std::move(*text);
    return true;
  }
  bool operator()(const HexField<R>& f) {
    record.*f.member = hex_encode(take(f.width));
    return true;
  }
  template <class T>
  bool operator()(const StorageValueField<R, T>& f) {
    if constexpr (std::is_same_v<T, bool>) {
      const auto byte = take(1)[0];
      if (byte > 1) {
        failure = "Invalid storage bool value";
        return false;
      }
      record.*f.member = byte == 1;
    } else {
      record.*f.member = read_le<T>(take(sizeof(T)));
    }
    return true;
  }
  template <class U>
  bool operator()(const NestedField<R, U>& f) {
    U& nested_record = record.*f.member;
    nested_record.txtype = kind_code(RecordFields<R>::kind);
    Reader<U> nested{body, pos, nested_record, {}};
    const bool ok = all_fields<U>(nested);
    pos = nested.pos;
    if (!ok) failure = std::move(nested.failure);
    return ok;
  }
};

}  // namespace binary_detail

// The binary form of a signed record (kind byte first), or the text of the first conversion
// that fails (without a kind prefix). Text fields are written as held, whatever their length.
template <SignedRecord S>
std::expected<Bytes, std::string> record_to_bytes(const S& record) {
  Bytes out;
  out.reserve(1 + kind_info(RecordFields<S>::kind).body_bytes);
  binary_detail::EarlyChecks<S> early{record, {}};
  if (!all_fields<S>(early)) return std::unexpected(std::move(early.failure));
  out.push_back(kind_code(RecordFields<S>::kind));
  binary_detail::Writer<S> writer{out, record, {}};
  if (!all_fields<S>(writer)) return std::unexpected(std::move(writer.failure));
  return out;
}

// The signed record of a body (the bytes after the kind byte). Fails with "Invalid Byte Count"
// for any other length than the kind's, or with the first failing field's text.
template <SignedRecord S>
std::expected<S, std::string> from_bytes(ByteView body) {
  if (body.size() != body_bytes_of<S>()) return std::unexpected("Invalid Byte Count");
  S record{};
  binary_detail::Reader<S> reader{body, 0, record, {}};
  if (!all_fields<S>(reader)) return std::unexpected(std::move(reader.failure));
  return record;
}

}  // namespace brevane::core
