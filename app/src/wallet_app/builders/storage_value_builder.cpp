/*
 * Builds a signed storage value transaction for whichever value type the form names. The public
 * builder unlocks the wallet, checks the shared fields into a Common and maps the type word to a
 * transaction kind. build_value then selects the checker and record type for that kind, through
 * build_plain, build_signed or a case of its own. All of these end in finish, which hashes and
 * signs the typed record and places the value twice in the JSON, once in the nested record and
 * once at the top level.
 */
#include "wallet_app/builders/storage_value_builder.h"

#include "blocks/record_json.h"
#include "blocks/storage_values.h"
#include "common/u128.h"
#include "common/utf8.h"
#include "wallet_app/builders/builder_common.h"
#include "wallet_app/signing_unlock.h"
#include "wallet_app/validators.h"

namespace brevane::app {
namespace {

using core::TransactionKind;
using Json = nlohmann::ordered_json;
using Result = std::expected<Json, std::string>;

// One accepted spelling and the kind it selects; several spellings may lead to the same kind.
struct TypeName {
  std::string_view name;
  TransactionKind kind;
};

// Names must be lower case here, because storage_value_kind lower-cases the typed word and then
// compares exactly. An entry with a capital letter would never match.
constexpr TypeName kTypeNames[] = {
    {"bool", TransactionKind::kStorageBool},      {"u8", TransactionKind::kStorageU8},
    {"8bit", TransactionKind::kStorageU8},        {"u16", TransactionKind::kStorageU16},
    {"16bit", TransactionKind::kStorageU16},      {"u32", TransactionKind::kStorageU32},
    {"32bit", TransactionKind::kStorageU32},      {"u64", TransactionKind::kStorageU64},
    {"64bit", TransactionKind::kStorageU64},      {"u128", TransactionKind::kStorageU128},
    {"128bit", TransactionKind::kStorageU128},    {"i8", TransactionKind::kStorageI8},
    {"signed8", TransactionKind::kStorageI8},     {"i16", TransactionKind::kStorageI16},
    {"signed16", TransactionKind::kStorageI16},   {"i32", TransactionKind::kStorageI32},
    {"signed32", TransactionKind::kStorageI32},   {"i64", TransactionKind::kStorageI64},
    {"signed64", TransactionKind::kStorageI64},   {"i128", TransactionKind::kStorageI128},
    {"signed128", TransactionKind::kStorageI128}, {"string", TransactionKind::kStorageString},
};

constexpr std::string_view kUnknownValueType =
    "Storage value type must be bool, u8, u16, u32, u64, u128, i8, i16, i32, i64, i128, or "
    "string.";

// The fields every storage value record shares, checked before the value.
struct Common {
  std::uint32_t time = 0;
  std::string storagekey;
  std::string key;
  std::string address;
  std::uint64_t txfee = 0;
};

// The value's type is read from the record, so it cannot be deduced and callers must name Record.
// Only fields common to the storage records are set; the string record also has previous, so its
// case fills the record by hand.
template <class Record>
Record fill(const Common& common, decltype(Record::value) value) {
  Record record;
  record.time = common.time;
  record.storagekey = common.storagekey;
  record.key = common.key;
  record.value = std::move(value);
  record.address = common.address;
  record.txfee = common.txfee;
  return record;
}

// The signed kinds' nested record from its field list, with the value as decimal text.
template <class Record>
Json signed_nested(const Record& r, std::string value_text) {
  Json nested = core::record_to_value_infallible(r);
  // Replaces whatever form the serializer gave the value, and the key keeps its place among the
  // members. Decimal text holds the full 128-bit range, which a JSON number in this library
  // cannot.
  nested["value"] = std::move(value_text);
  return nested;
}

// Hashes and signs the record, then lays out the flat JSON: the nested record's members with
// "timestamp" for "time" and the top-level value form, "hash", the nested record, "signature".
template <class Record>
Result finish(const SigningWallet& signer, const Record& record, Json nested, Json top_value) {
  constexpr auto kind = core::RecordFields<Record>::kind;
  const auto hash = core::hash_unsigned_storage_value(record);
  const std::string type_word(core::kind_info(kind).storage_type);
  auto signature = core::sign_transaction_hash(
      hash, signer.private_key.view(), "Failed to sign storage " + type_word + " transaction: ");
  if (!signature) return std::unexpected(signature.error());
  return flat_signed_storage_json(std::move(nested), core::kind_info(kind).unsigned_key, hash,
                                  std::move(*signature), std::move(top_value));
}

// Types whose record serializer writes the nested form and the top level repeats it.
template <class Record, class Check, class ToValue>
Result build_plain(const SigningWallet& signer, const Common& common, std::string_view text,
                   Check check, ToValue to_value) {
  auto value = check(text);
  if (!value) return std::unexpected(value.error());
  const auto record = fill<Record>(common, *value);
  Json nested = to_value(record);
  // Copied out before nested is moved into finish; in the reverse order the value would be read
  // from a moved-from object.
  Json top = nested["value"];
  return finish(signer, record, std::move(nested), std::move(top));
}

// Like build_plain, but both places in the JSON carry the value as decimal text, whatever its
// width.
template <class Record, class Check>
Result build_signed(const SigningWallet& signer, const Common& common, std::string_view text,
                    Check check) {
  auto value = check(text);
  if (!value) return std::unexpected(value.error());
  const auto record = fill<Record>(common, *value);
  // Widening to 128 bits lets one conversion serve all five signed types. An i8 value of -5
  // becomes "-5" in the nested record and at the top level.
  const auto decimal = core::i128_to_string(static_cast<core::i128>(*value));
  return finish(signer, record, signed_nested(record, decimal), Json(decimal));
}

// Each case ties a kind to its checker and its record type, and these must agree, since finish
// signs under the kind of the record type and not under the kind passed in here. previous_hash is
// read only for strings; the other kinds ignore it.
Result build_value(TransactionKind kind, const SigningWallet& signer, const Common& common,
                   std::string_view text, std::string_view previous_hash) {
  switch (kind) {
    case TransactionKind::kStorageBool:
      return build_plain<core::UnsignedStorageBool>(signer, common, text, check_storage_bool_value,
                                                    core::unsigned_storage_bool_to_value);
    case TransactionKind::kStorageU8:
      return build_plain<core::UnsignedStorageU8>(signer, common, text, check_storage_u8_value,
                                                  core::unsigned_storage_u8_to_value);
    case TransactionKind::kStorageU16:
      return build_plain<core::UnsignedStorageU16>(signer, common, text, check_storage_u16_value,
                                                   core::unsigned_storage_u16_to_value);
    case TransactionKind::kStorageU32:
      return build_plain<core::UnsignedStorageU32>(signer, common, text, check_storage_u32_value,
                                                   core::unsigned_storage_u32_to_value);
    case TransactionKind::kStorageU64:
      return build_plain<core::UnsignedStorageU64>(
          signer, common, text,
          [](std::string_view t) { return parse_u64_text(t, "Storage u64 value"); },
          core::unsigned_storage_u64_to_value);
    // Handled apart from build_plain because the top-level value is written from the number itself
    // as decimal text, not copied from the nested record.
    case TransactionKind::kStorageU128: {
      auto value = check_storage_u128_value(text);
      if (!value) return std::unexpected(value.error());
      const auto record = fill<core::UnsignedStorageU128>(common, *value);
      return finish(signer, record, core::unsigned_storage_u128_to_nested_value(record),
                    Json(core::u128_to_string(*value)));
    }
    case TransactionKind::kStorageString: {
      auto value = check_storage_string_value(text);
      if (!value) return std::unexpected(value.error());
      // Checked after the value, so when both are bad the value's failure is the one reported.
      auto previous = previous_hash_or_zero(previous_hash);
      if (!previous) return std::unexpected(previous.error());
      core::UnsignedStorageString record;
      record.time = common.time;
      record.storagekey = common.storagekey;
      record.key = common.key;
      record.value = std::move(*value);
      record.address = common.address;
      record.previous = std::move(*previous);
      record.txfee = common.txfee;
      Json nested = core::unsigned_storage_string_to_value(record);
      Json top = nested["value"];
      return finish(signer, record, std::move(nested), std::move(top));
    }
    case TransactionKind::kStorageI8:
      return build_signed<core::UnsignedStorageI8>(signer, common, text, check_storage_i8_value);
    case TransactionKind::kStorageI16:
      return build_signed<core::UnsignedStorageI16>(signer, common, text, check_storage_i16_value);
    case TransactionKind::kStorageI32:
      return build_signed<core::UnsignedStorageI32>(signer, common, text, check_storage_i32_value);
    case TransactionKind::kStorageI64:
      return build_signed<core::UnsignedStorageI64>(signer, common, text, check_storage_i64_value);
    case TransactionKind::kStorageI128:
      return build_signed<core::UnsignedStorageI128>(signer, common, text,
                                                     check_storage_i128_value);
    // Every kind in kTypeNames has a case above, so this is reached only for a kind from outside
    // that table. A type added to the table needs its own case, or it ends in the unknown-type
    // text.
    default:
      break;
  }
  return std::unexpected(std::string(kUnknownValueType));
}

}  // namespace

// " U8 " and "8bit" both give kStorageU8, and "signed8" gives kStorageI8. An empty or unlisted
// word gives no kind, which the builder reports as an unknown type.
std::optional<core::TransactionKind> storage_value_kind(std::string_view value_type) {
  const auto word = core::ascii_lower(core::trim_unicode(value_type));
  for (const auto& entry : kTypeNames) {
    if (entry.name == word) return entry.kind;
  }
  return std::nullopt;
}

std::expected<nlohmann::ordered_json, std::string> build_storage_value_transaction(
    WalletState& state, const DataStorageForm& form) {
  auto signer = unlock_active_wallet_for_signing(state, form.wallet_key);
  if (!signer) return std::unexpected(signer.error());

  // Filled step by step from the checkers' results, so it is complete only once the address is
  // set. The order of the steps decides which failure is reported when several fields are bad.
  Common common;
  auto storagekey = check_storage_key_hash(form.storage_key);
  if (!storagekey) return std::unexpected(storagekey.error());
  common.storagekey = std::move(*storagekey);
  auto key = check_ascii_text_field(form.field_key, kStorageFieldKeyWidth, "Storage field key");
  if (!key) return std::unexpected(key.error());
  common.key = std::move(*key);
  auto fee = parse_u64_text(form.txfee, "Storage value fee");
  if (!fee) return std::unexpected(fee.error());
  if (auto low = fee_at_least(*fee, kStorageValueMinimumFee, "Storage value transaction fee")) {
    return std::unexpected(*low);
  }
  common.txfee = *fee;
  // Stamped after the checks on the key fields and fee, close to the signing.
  common.time = transaction_time_now();
  common.address = signer->short_address;

  // The type word is judged after the shared fields, so a bad fee is reported before an unknown
  // type. The value comes last, because its checker depends on the kind found here.
  auto kind = storage_value_kind(form.value_type);
  if (!kind) {
    return std::unexpected(std::string(kUnknownValueType));
  }
  return build_value(*kind, *signer, common, form.value, form.previous_hash);
}

}  // namespace brevane::app
