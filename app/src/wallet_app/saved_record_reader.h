#pragma once
// An unsigned record read back from a saved transaction's members through its kind's field
// list. Members are read by name in field order (a `read_first` member before the rest), each
// with the getter its type takes; integers keep their low bits. Fails with the first member that
// does not read: "Missing or invalid <member>." and the storage values' own texts.
#include <algorithm>
#include <expected>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "blocks/record_fields.h"
#include "common/decimal.h"
#include "common/utf8.h"
#include "wallet_app/unbroadcast_fields.h"

namespace brevane::app {

namespace saved_detail {

using Json = nlohmann::ordered_json;

template <class U>
struct MemberReader {
  const Json& source;
  // Members read leniently: a missing or mistyped one gives 0 instead of failing.
  std::span<const std::string_view> lenient;
  U& record;
  std::string failure{};

  bool fail(std::string text) {
    failure = std::move(text);
    return false;
  }
  bool text(std::string& slot, std::string_view name) {
    const Json* v = json_member(source, name);
    if (v == nullptr || !v->is_string()) return fail(missing_or_invalid(name));
    slot = v->get<std::string>();
    return true;
  }

  bool operator()(const core::TimeField<U>& f) {
    auto t = json_u32_either_field(source, "timestamp", "time");
    if (!t) return fail(std::move(t.error()));
    record.*f.member = *t;
    return true;
  }
  template <class T>
  bool operator()(const core::UintField<U, T>& f) {
    auto n = json_non_negative_integer(json_member(source, f.name));
    if (!n && !f.alias.empty()) n = json_non_negative_integer(json_member(source, f.alias));
    if (!n && std::ranges::find(lenient, f.name) != lenient.end()) n = 0;
    if (!n) {
      // A value that goes by two member names is named in words ("collateral amount").
      std::string name(f.name);
      if (!f.alias.empty()) std::ranges::replace(name, '_', ' ');
      return fail(missing_or_invalid(name));
    }
    record.*f.member = static_cast<T>(*n);
    return true;
  }
  bool operator()(const core::TextField<U>& f) { return text(record.*f.member, f.name); }
  bool operator()(const core::AddressField<U>& f) { return text(record.*f.member, f.name); }
  bool operator()(const core::HexField<U>& f) { return text(record.*f.member, f.name); }
  template <class T>
  bool operator()(const core::StorageValueField<U, T>& f) {
    const Json* v = json_member(source, "value");
    if constexpr (std::is_same_v<T, bool>) {
      if (v == nullptr || !v->is_boolean()) return fail("Missing or invalid storage bool value.");
      record.*f.member = v->get<bool>();
    } else if constexpr (std::is_same_v<T, core::u128>) {
      if (auto n = json_non_negative_integer(v)) {
        record.*f.member = *n;
      } else {
        if (v == nullptr || !v->is_string()) return fail(missing_or_invalid("value"));
        const auto text = core::trim_unicode(v->get_ref<const std::string&>());
        auto wide = core::decimal_or_nothing<core::u128>(text, core::Sign::kPlusAllowed);
        if (!wide) return fail("Missing or invalid storage u128 value.");
        record.*f.member = *wide;
      }
    } else if constexpr (std::is_unsigned_v<T>) {
      auto n = json_non_negative_integer(v);
      if (!n) return fail(missing_or_invalid("value"));
      record.*f.member = static_cast<T>(*n);
    } else {
      auto n = json_storage_integer_field(source, "value");
      if (!n) return fail(std::move(n.error()));
      if constexpr (!std::is_same_v<T, core::i128>) {
        if (*n < std::numeric_limits<T>::min() || *n > std::numeric_limits<T>::max()) {
          return fail("Storage " + std::string(f.type_word) + " value is out of range.");
        }
      }
      record.*f.member = static_cast<T>(*n);
    }
    return true;
  }
};

template <class F>
constexpr bool reads_first(const F& field) {
  if constexpr (requires { field.read_first; }) {
    return field.read_first;
  } else {
    return false;
  }
}

}  // namespace saved_detail

// The unsigned record U (carrying its kind's own code as txtype) from the members of `source`;
// the members named in `lenient` read as 0 when missing or mistyped.
template <class U>
std::expected<U, std::string> read_saved_record(const nlohmann::ordered_json& source,
                                                std::span<const std::string_view> lenient = {}) {
  U record{};
  saved_detail::MemberReader<U> reader{source, lenient, record};
  for (const bool first_pass : {true, false}) {
    const bool read = core::all_fields<U>([&](const auto& field) {
      return saved_detail::reads_first(field) != first_pass || reader(field);
    });
    if (!read) return std::unexpected(std::move(reader.failure));
  }
  return record;
}

}  // namespace brevane::app
