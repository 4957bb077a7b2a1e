#pragma once
// Properties of the binary transaction codec shared by the decoder and writer targets.
#include <nlohmann/json.hpp>
#include <string>

#include "blocks/all_kinds.h"
#include "blocks/record_binary.h"
#include "blocks/transaction_decode.h"
#include "common/json_text.h"
#include "fuzz_check.h"
#include "record_samples.h"
#include "standalone_tools/transaction_creator.h"

namespace brevane::fuzz {

// True when a text field of the record holds the reader's stand-in for ill-formed UTF-8, so its
// bytes cannot be written back as they were.
template <class R>
struct LossyTextFinder {
  const R& record;
  bool found = false;
  void operator()(const core::TextField<R>& f) {
    if (record.*f.member == "Invalid UTF-8 Data") found = true;
  }
  template <class U>
  void operator()(const core::NestedField<R, U>& f) {
    LossyTextFinder<U> nested{record.*f.member};
    core::for_each_field<U>(nested);
    found = found || nested.found;
  }
  void operator()(const auto&) {}
};

template <class R>
bool has_lossy_text(const R& record) {
  LossyTextFinder<R> finder{record};
  core::for_each_field<R>(finder);
  return finder.found;
}

// True when a vanity address field of the record's binary body names the vanity with upper-case
// letters: the reader lower-cases them (as check_vanity_name does), so the bytes cannot be
// written back as they were.
template <class R>
struct NormalisedNameFinder {
  core::ByteView body;
  std::size_t pos = 0;
  bool found = false;
  void operator()(const core::AddressField<R>& f) {
    if (f.vanity) {
      for (const std::uint8_t b : body.subspan(pos, 20)) found = found || (b >= 'A' && b <= 'Z');
    }
    pos += core::field_width(f);
  }
  template <class U>
  void operator()(const core::NestedField<R, U>&) {
    NormalisedNameFinder<U> nested{body, pos};
    core::for_each_field<U>(nested);
    pos = nested.pos;
    found = found || nested.found;
  }
  void operator()(const auto& f) { pos += core::field_width(f); }
};

template <class R>
bool has_normalised_name(core::ByteView body) {
  NormalisedNameFinder<R> finder{body};
  core::for_each_field<R>(finder);
  return finder.found;
}

// Checks one whole binary transaction (kind byte first) whose kind the table knows: the record
// reader and writer give the bytes back, the decoder agrees with the record reader and its JSON
// writes out as valid JSON text, and for a writable kind the decoded JSON made flat again writes
// the same bytes. Answers whether the record reader took the bytes.
inline bool check_binary_transaction(core::ByteView bytes) {
  using namespace core;
  const auto kind = transaction_kind_from_byte(bytes[0]);
  FUZZ_CHECK(kind.has_value());
  const ByteView body = bytes.subspan(1);
  return with_signed_record_type(*kind, [&]<class S>(std::type_identity<S>) {
    const auto record = from_bytes<S>(body);
    const auto decoded = decode_transaction(bytes);
    const TransactionKindInfo& info = kind_info(*kind);
    if (!info.decodable) {
      FUZZ_CHECK(!decoded);
    } else {
      FUZZ_CHECK(decoded.has_value() == record.has_value());
      if (!decoded) {
        FUZZ_CHECK(decoded.error().starts_with(info.decode_label));
      }
    }
    if (!record) return false;
    const bool lossy = has_lossy_text(*record) || has_normalised_name<S>(body);
    if (!lossy) {
      // The write-only kinds (never read from a node) may hold what their writer refuses, such
      // as a non-ASCII text where the writer wants ASCII; what it writes must be the same bytes.
      const auto rewritten = record_to_bytes(*record);
      FUZZ_CHECK(rewritten || !info.decodable);
      if (rewritten) FUZZ_CHECK(Bytes(bytes.begin(), bytes.end()) == *rewritten);
    }
    if (decoded) {
      const bool wide =
          *kind == TransactionKind::kStorageU128 || *kind == TransactionKind::kStorageI128;
      FUZZ_CHECK(*decoded ==
                 *record_to_value(*record, wide ? WideValue::kText : WideValue::kNumberOrFail));
      std::string text;
      append_json_document(text, *decoded);
      FUZZ_CHECK(nlohmann::ordered_json::accept(text));
      if (info.writable && !lossy) {
        const auto flat = samples::flat_of_value(*decoded, bytes[0]);
        const auto written = transaction_to_bytes(flat);
        if (!written)
          std::fprintf(stderr, "%s\n%s\n", written.error().c_str(), flat.dump().c_str());
        FUZZ_CHECK(written && Bytes(bytes.begin(), bytes.end()) == *written);
      }
    }
    return true;
  });
}

}  // namespace brevane::fuzz
