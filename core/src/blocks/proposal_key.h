/*
 * Describes a proposal as an unsigned record and a signed wrapper, with field lists that the
 * binary writer follows. It emits the kind byte, then the nested fields, then the signature, and
 * stops at the first field that does not convert. Hex fields here have their own byte-count
 * message, so a wrong length is reported apart from malformed hex.
 */
#pragma once
// Kind 200: a proposal put to the chain. Written only, from flat transaction JSON.
#include <string>
#include <string_view>

#include "blocks/record_fields.h"

namespace brevane::core {

struct UnsignedProposalKeyTransaction {
  // The writer takes the kind byte from the field list, so changing this member does not change
  // the bytes produced.
  std::uint8_t txtype = kind_code(TransactionKind::kProposalKey);
  std::uint32_t timestamp = 0;
  // Hex text of 32 bytes, so 64 digits.
  std::string proposal_hash;
  std::string address;
  std::uint64_t txfee = 0;
  bool operator==(const UnsignedProposalKeyTransaction&) const = default;
};

struct ProposalKeyTransaction {
  UnsignedProposalKeyTransaction unsigned_proposal_key;
  std::string signature;
  bool operator==(const ProposalKeyTransaction&) const = default;
};

template <>
struct RecordFields<UnsignedProposalKeyTransaction> {
  using R = UnsignedProposalKeyTransaction;
  static constexpr TransactionKind kind = TransactionKind::kProposalKey;
  // The first hex message ends in a colon because the decoder's own error is appended; the
  // byte-count message is used as it stands. A proposal_hash of 62 digits decodes to 31 bytes and
  // fails the count. The fields take 4, 32, 22 and 8 bytes, 66 in all.
  static constexpr std::tuple list{
      TimeField<R>{&R::timestamp, "timestamp"},
      HexField<R>{
          &R::proposal_hash, "proposal_hash", 32, "Missing proposal document hash.",
          "Invalid proposal document hash hex: ", "Invalid proposal document hash byte count"},
      AddressField<R>{&R::address, "address", "Missing proposal creator wallet address.",
                      "Invalid proposal creator short address",
                      "Invalid proposal creator short address bytes"},
      UintField<R, std::uint64_t>{&R::txfee, "txfee", "Missing or invalid txfee."},
  };
};

template <>
struct RecordFields<ProposalKeyTransaction> {
  using R = ProposalKeyTransaction;
  static constexpr TransactionKind kind = TransactionKind::kProposalKey;
  // The signature must decode to 666 bytes, or writing fails with the byte-count text. Body size
  // is 66 plus 666, so 732.
  static constexpr std::tuple list{
      NestedField<R, UnsignedProposalKeyTransaction>{&R::unsigned_proposal_key},
      HexField<R>{
          &R::signature, "signature", 666, "Missing transaction signature.",
          "Invalid proposal key signature hex: ", "Invalid proposal key signature byte count"},
  };
};

// Compile-time guard, so a changed width that breaks agreement with the kind cannot build.
static_assert(body_matches_kind<ProposalKeyTransaction>());

// The record with every field as given; checks nothing.
UnsignedProposalKeyTransaction new_unsigned_proposal_key(std::uint8_t txtype,
                                                         std::uint32_t timestamp,
                                                         std::string_view proposal_hash,
                                                         std::string_view address,
                                                         std::uint64_t txfee);
ProposalKeyTransaction new_signed_proposal_key(UnsignedProposalKeyTransaction unsigned_proposal_key,
                                               std::string_view signature);

}  // namespace brevane::core
