/*
 * Turns a transaction given as JSON into the bytes of its signed record. The type code is found
 * first, at the top level or inside a nested unsigned record, and picks the record type at compile
 * time. The record is then filled member by member through its field descriptors, the unsigned
 * part before the hash and signatures, and handed to the binary encoder. Each step reports failure
 * as a text or an empty optional, and the first failed read ends the work before anything is
 * encoded.
 */
#include "standalone_tools/transaction_creator.h"

#include <algorithm>
#include <array>
#include <limits>

#include "blocks/all_kinds.h"
#include "blocks/record_binary.h"
#include "common/utf8.h"

namespace brevane::core {
namespace {

using nlohmann::ordered_json;

// The pointer refers into the given object, so it lasts no longer than that object. A member
// holding JSON null is still found; null comes back for an absent name or a value that is not an
// object.
const ordered_json* member(const ordered_json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// A wrong type reads the same as an absent member: 7 is taken, while -7, 7.0 and "7" all give
// nullopt. Signed storage is accepted too, because JSON built in code from a plain int holds 7 as
// signed.
std::optional<std::uint64_t> integer_member(const ordered_json& object, std::string_view name) {
  const auto* value = member(object, name);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  return std::nullopt;
}

const std::string* text_member(const ordered_json& object, std::string_view name) {
  const auto* value = member(object, name);
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// Fills a record from flat JSON members, one descriptor at a time.
template <class R>
struct FlatReader {
  const ordered_json& source;
  R& record;
  // Fields marked read_first are handled while this is true, all others while it is false. A field
  // of the other pass answers true and leaves the record alone.
  bool first_pass;
  std::string failure;

  bool fail(std::string_view text) {
    failure = text;
    return false;
  }
  template <class T>
  bool operator()(const UintField<R, T>& f) {
    if (f.read_first != first_pass) return true;
    auto value = integer_member(source, f.name);
    if (!value && !f.alias.empty()) value = integer_member(source, f.alias);
    // By now neither name gave a usable integer, so an optional member holding text or a negative
    // number becomes 0 just like an absent one.
    if (!value && f.optional) value = 0;
    // The range check must come before the cast below: for an 8-bit member 256 is refused here,
    // where the cast would store 0.
    if (!value || *value > std::numeric_limits<T>::max()) {
      // Optional members have no missing text of their own; a number too big still refuses.
      if (f.missing.empty()) return fail("Missing or invalid " + std::string(f.name) + ".");
      return fail(f.missing);
    }
    record.*f.member = static_cast<T>(*value);
    return true;
  }
  bool operator()(const TimeField<R>& f) {
    if (first_pass) return true;
    const auto time = read_time_field(source, "timestamp", "time");
    if (!time) return fail("Missing timestamp.");
    record.*f.member = *time;
    return true;
  }
  // Copies the text as it stands. Addresses and hex go through here as well, and their form is not
  // checked at this step.
  bool text(std::string R::*slot, std::string_view name, std::string_view missing) {
    if (first_pass) return true;
    const auto* value = text_member(source, name);
    if (value == nullptr) return fail(missing);
    record.*slot = *value;
    return true;
  }
  bool operator()(const TextField<R>& f) { return text(f.member, f.name, f.missing); }
  bool operator()(const AddressField<R>& f) { return text(f.member, f.name, f.missing); }
  bool operator()(const HexField<R>& f) { return text(f.member, f.name, f.missing); }
  template <class T>
  bool operator()(const StorageValueField<R, T>& f) {
    if (first_pass) return true;
    const std::string word(f.type_word);
    const std::string missing = "Missing " + word + " value.";
    const std::string invalid = "Invalid " + word + " value.";
    // The bool branch has to stay ahead of the unsigned one, since std::is_unsigned_v is true for
    // bool and a JSON true is not an integer.
    if constexpr (std::is_same_v<T, bool>) {
      const auto* value = member(source, "value");
      if (value == nullptr || !value->is_boolean()) return fail(missing);
      record.*f.member = value->get<bool>();
    } else if constexpr (std::is_same_v<T, u128>) {
      const auto value = read_u128_value(source, "value");
      if (!value) return fail(missing);
      record.*f.member = *value;
    } else if constexpr (std::is_unsigned_v<T>) {
      const auto value = integer_member(source, "value");
      if (!value) return fail(missing);
      if (*value > std::numeric_limits<T>::max()) return fail(invalid);
      record.*f.member = static_cast<T>(*value);
    } else {
      const auto value = read_i128_value(source, "value");
      if (!value) return fail(missing);
      if constexpr (!std::is_same_v<T, i128>) {
        // The value is compared while still 128 bits wide, so nothing is lost before the check:
        // for an 8-bit type -128 passes and -129 gives the "Invalid" text.
        if (*value < std::numeric_limits<T>::min() || *value > std::numeric_limits<T>::max()) {
          return fail(invalid);
        }
      }
      record.*f.member = static_cast<T>(*value);
    }
    return true;
  }
  template <class U>
  bool operator()(const NestedField<R, U>&) {
    return true;  // read separately, from the kind's source object
  }
};

// The kinds whose unsigned record may sit nested in flat JSON, in the order the kind reader
// looks for one.
constexpr auto kNestedLookup = [] {
  constexpr auto nests = [](const TransactionKindInfo& info) { return info.nested_lookup != 0; };
  std::array<TransactionKind, std::ranges::count_if(kTransactionKinds, nests)> order{};
  for (const auto& info : kTransactionKinds) {
    // Positions count from 1, as 0 means the kind does not nest. They must run without gap or
    // repeat up to the number of nesting kinds: one past the end stops compilation, while a
    // repeated one overwrites a slot and leaves another at its zero value.
    if (nests(info)) order[info.nested_lookup - 1] = info.kind;
  }
  return order;
}();

template <class R>
std::expected<void, std::string> read_flat(const ordered_json& source, R& record) {
  // Two walks over the same fields, so a bad read_first member is reported ahead of a bad member
  // that stands earlier in the record. On failure the record stays partly filled and must not be
  // used.
  for (const bool first_pass : {true, false}) {
    FlatReader<R> reader{source, record, first_pass, {}};
    if (!all_fields<R>(reader)) return std::unexpected(std::move(reader.failure));
  }
  return {};
}

template <SignedRecord S>
std::expected<Bytes, std::string> write_kind(const ordered_json& top) {
  constexpr TransactionKind kind = RecordFields<S>::kind;
  const auto code = kind_code(kind);
  const bool storage = kind_info(kind).group == KindGroup::kStorage;
  // Storage kinds may carry their unsigned members under the kind's own key or flat at the top;
  // every other kind is read flat.
  const ordered_json& source = storage ? nested_or_self(top, kind_info(kind).unsigned_key) : top;
  S record{};
  bool ok = true;
  std::string failure;
  // A return inside the lambda would leave just the lambda, so the failure is carried out through
  // `ok` and `failure`. This runs before the top-level read, which skips nested fields and so
  // keeps what is filled in here.
  for_each_field<S>([&](const auto& field) {
    if constexpr (IsNestedField<std::remove_cvref_t<decltype(field)>>::value) {
      auto& nested = record.*field.member;
      nested.txtype = code;
      if (auto read = read_flat(source, nested); !read) {
        ok = false;
        failure = std::move(read.error());
      }
    }
  });
  if (!ok) return std::unexpected(std::move(failure));
  // Hash and signatures always come from the top level.
  if (auto read = read_flat(top, record); !read) return std::unexpected(std::move(read.error()));
  auto bytes = record_to_bytes(record);
  if (!bytes) return std::unexpected(std::string(kind_info(kind).encode_label) + bytes.error());
  return bytes;
}

}  // namespace

// A usable top-level code wins over nested ones. A nested record without a usable code does not
// end the search. The number is returned unchecked and may be larger than a byte.
std::optional<std::uint64_t> read_transaction_kind(const ordered_json& transaction) {
  if (const auto code = integer_member(transaction, "txtype")) return code;
  for (const auto kind : kNestedLookup) {
    const auto* nested = member(transaction, kind_info(kind).unsigned_key);
    if (nested == nullptr) continue;
    if (const auto code = integer_member(*nested, "txtype")) return code;
  }
  return std::nullopt;
}

// Returns a reference to the argument or into it, so a temporary must not be passed if the result
// is kept.
const ordered_json& nested_or_self(const ordered_json& object, std::string_view key) {
  const auto* value = member(object, key);
  return value != nullptr ? *value : object;
}

std::optional<std::uint32_t> read_time_field(const ordered_json& object, std::string_view first,
                                             std::string_view second) {
  // An integer under the first name decides, also when it does not fit: taking the second name
  // then would write another time than the one given.
  auto value = integer_member(object, first);
  // With 4294967296 under the first name and 5 under the second the result is nullopt; with text
  // under the first name it is 5.
  if (!value) value = integer_member(object, second);
  if (!value || *value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// JSON integers reach up to 64 bits; the parser turns longer literals into floating point, which
// is refused here, so larger values must come as decimal text.
std::optional<u128> read_u128_value(const ordered_json& object, std::string_view name) {
  if (const auto value = integer_member(object, name)) return u128{*value};
  const auto* text = text_member(object, name);
  if (text == nullptr) return std::nullopt;
  std::string_view digits = trim_unicode(*text);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  return parse_u128(digits);
}

std::optional<i128> read_i128_value(const ordered_json& object, std::string_view name) {
  if (const auto* value = member(object, name); value != nullptr) {
    // is_number_integer is also true for unsigned numbers, hence the second test: without it a
    // number above INT64_MAX would be read as negative.
    if (value->is_number_integer() && !value->is_number_unsigned()) {
      return i128{value->get<std::int64_t>()};
    }
    if (value->is_number_unsigned()) {
      const auto n = value->get<std::uint64_t>();
      // 9223372036854775808 is refused as a JSON number, but as text it goes on to the 128-bit
      // parser.
      if (n > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
      return static_cast<i128>(n);
    }
  }
  const auto* text = text_member(object, name);
  if (text == nullptr) return std::nullopt;
  std::string_view digits = trim_unicode(*text);
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    // Without this check "+-5" would lose its plus sign and be read as -5.
    if (!digits.empty() && digits.front() == '-') return std::nullopt;
  }
  return parse_i128(digits);
}

bool is_ascii_location(ByteView bytes) {
  return is_ascii(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::expected<Bytes, std::string> transaction_to_bytes(const ordered_json& transaction) {
  const auto code = read_transaction_kind(transaction);
  if (!code) return std::unexpected("Missing txtype.");
  // Codes above 255 are sorted out before the cast, which would otherwise turn 257 into 1 and
  // write a different kind.
  const auto kind =
      *code > 255 ? std::nullopt : transaction_kind_from_byte(static_cast<std::uint8_t>(*code));
  if (!kind || !kind_info(*kind).writable) return std::unexpected("No such transaction type");
  return with_signed_record_type(*kind, [&]<class S>(std::type_identity<S>) {
    // The run-time check above has already refused such kinds; this branch keeps write_kind from
    // being instantiated for their record types.
    if constexpr (!kind_info(RecordFields<S>::kind).writable) {
      return std::expected<Bytes, std::string>(std::unexpected("No such transaction type"));
    } else {
      return write_kind<S>(transaction);
    }
  });
}

}  // namespace brevane::core
