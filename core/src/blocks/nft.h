/*
 * Models an NFT creation as an unsigned record inside a wrapper with one signature. Each struct is
 * paired with a field list that drives binary conversion: the nested record's entries come first,
 * then the signature. The list decides the position and width of a field, while the struct decides
 * how it is held in memory, so a change to one usually needs a matching change to the other.
 */
#pragma once
// Kind 4: the creation of an NFT or an NFT collection.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "blocks/record_fields.h"

namespace brevane::core {

struct UnsignedCreateNftTransaction {
  // Not carried by the field list. The kind byte in the binary form comes from the list's kind,
  // whatever is held here, though equality does compare it.
  std::uint8_t txtype = kind_code(TransactionKind::kCreateNft);
  std::uint32_t time = 0;
  std::string creator;
  std::uint8_t series = 0;
  std::uint8_t ownership_type = 0;
  std::string nft_name;
  std::string item_ipfs;
  // Four bytes in the binary form, low byte first: 258 becomes 02 01 00 00.
  std::uint32_t count = 0;
  std::string desc;
  std::uint64_t txfee = 0;
  bool operator==(const UnsignedCreateNftTransaction&) const = default;
};

// Comparing two signed records covers the nested record as well as the signature text.
struct CreateNftTransaction {
  UnsignedCreateNftTransaction unsigned_create_nft;
  std::string signature;
  bool operator==(const CreateNftTransaction&) const = default;
};

template <>
struct RecordFields<UnsignedCreateNftTransaction> {
  using R = UnsignedCreateNftTransaction;
  static constexpr TransactionKind kind = TransactionKind::kCreateNft;
  // Text widths are in bytes, not characters, and the reader takes them in full: 15 for nft_name,
  // 100 each for item_ipfs and desc. A shorter text has to be filled up beforehand to read back.
  // Offsets run from creator at 4 through nft_name at 28, item_ipfs at 43 and count at 143 to a
  // total of 255 bytes.
  static constexpr std::tuple list{
      TimeField<R>{&R::time, "time"},
      AddressField<R>{&R::creator, "creator", "Missing creator wallet address.",
                      "Invalid creator short address", "Invalid creator short address bytes"},
      UintField<R, std::uint8_t>{&R::series, "series", "Missing series."},
      UintField<R, std::uint8_t>{&R::ownership_type, "ownership_type", "Missing ownership_type."},
      TextField<R>{&R::nft_name, "nft_name", 15, "Missing or invalid NFT name."},
      TextField<R>{&R::item_ipfs, "item_ipfs", 100, "Missing or invalid item IPFS."},
      UintField<R, std::uint32_t>{&R::count, "count", "Missing count."},
      TextField<R>{&R::desc, "desc", 100, "Missing or invalid description."},
      UintField<R, std::uint64_t>{&R::txfee, "txfee", "Missing or invalid txfee."},
  };
};

template <>
struct RecordFields<CreateNftTransaction> {
  using R = CreateNftTransaction;
  static constexpr TransactionKind kind = TransactionKind::kCreateNft;
  // After the 255 unsigned bytes come 666 signature bytes, so the body is 921 bytes and the full
  // binary form, with its kind byte, is 922.
  static constexpr std::tuple list{
      NestedField<R, UnsignedCreateNftTransaction>{&R::unsigned_create_nft},
      HexField<R>{&R::signature, "signature", 666, "Missing transaction signature.",
                  "Invalid signature hex: "},
  };
};

// Fails the build when the list and its kind disagree, before such a record can be converted.
static_assert(body_matches_kind<CreateNftTransaction>());

// The record with every field as given; checks nothing.
UnsignedCreateNftTransaction new_unsigned_create_nft(
    std::uint8_t txtype, std::uint32_t time, std::string_view creator, std::uint8_t series,
    std::uint8_t ownership_type, std::string_view nft_name, std::string_view item_ipfs,
    std::uint32_t count, std::string_view desc, std::uint64_t txfee);
CreateNftTransaction new_signed_create_nft(UnsignedCreateNftTransaction unsigned_create_nft,
                                           std::string_view signature);
// Skein-256 hex of the record's canonical compact JSON.
std::string hash_unsigned_create_nft(const UnsignedCreateNftTransaction& record);
// The canonical compact JSON, the hash input.
std::string write_compact_unsigned_create_nft(const UnsignedCreateNftTransaction& record);
// JSON values, keys in declaration order.
nlohmann::ordered_json unsigned_create_nft_to_value(const UnsignedCreateNftTransaction& record);
nlohmann::ordered_json create_nft_transaction_to_value(const CreateNftTransaction& record);

}  // namespace brevane::core
