/*
 * Holds an activation vote as plain structs and describes the same members in RecordFields tables,
 * which give generic code each field's name, width and error texts. The unsigned struct carries
 * the vote itself; the signed struct wraps it and adds the signature. The signed table nests the
 * unsigned type instead of repeating its fields.
 */
#pragma once
// Kind 202: a vote on a proposal's implementation. Written only, from flat transaction JSON.
#include <string>
#include <string_view>

#include "blocks/record_fields.h"

namespace brevane::core {

struct UnsignedActivationVoteTransaction {
  // The default is the code of this kind, 202, but new_unsigned_activation_vote replaces it with
  // whatever txtype the caller passes.
  std::uint8_t txtype = kind_code(TransactionKind::kActivationVote);
  std::uint32_t timestamp = 0;
  std::string proposal_key;
  std::string development_hash;
  std::string development_location;
  std::string address;
  std::uint8_t vote = 0;
  std::uint64_t txfee = 0;
  // Compares every member exactly, so two hex texts that differ only in letter case are unequal.
  bool operator==(const UnsignedActivationVoteTransaction&) const = default;
};

struct ActivationVoteTransaction {
  UnsignedActivationVoteTransaction unsigned_activation_vote;
  std::string signature;
  bool operator==(const ActivationVoteTransaction&) const = default;
};

template <>
struct RecordFields<UnsignedActivationVoteTransaction> {
  using R = UnsignedActivationVoteTransaction;
  static constexpr TransactionKind kind = TransactionKind::kActivationVote;
  // The number in a hex entry counts bytes, not digits: 32 bytes are 64 hex digits. The location
  // has to fill its 100 ASCII bytes exactly, so a text of 99 characters does not meet the rule.
  static constexpr std::tuple list{
      TimeField<R>{&R::timestamp, "timestamp"},
      HexField<R>{&R::proposal_key, "proposal_key", 32, "Missing proposal key.",
                  "Invalid proposal key hex: ", "Invalid proposal key byte count"},
      HexField<R>{&R::development_hash, "development_hash", 32,
                  "Missing implementation document hash.",
                  "Invalid development document hash hex: ",
                  "Invalid development document hash byte count"},
      TextField<R>{&R::development_location, "development_location", 100,
                   "Missing implementation document location.", WidthCheck::kExactAscii,
                   "Development location must be exactly 100 ASCII bytes"},
      AddressField<R>{&R::address, "address", "Missing activation voter wallet address.",
                      "Invalid activation voter short address",
                      "Invalid activation voter short address bytes"},
      UintField<R, std::uint8_t>{&R::vote, "vote", "Missing or invalid activation vote."},
      UintField<R, std::uint64_t>{&R::txfee, "txfee", "Missing or invalid txfee."},
  };
};

template <>
struct RecordFields<ActivationVoteTransaction> {
  using R = ActivationVoteTransaction;
  // with_signed_record_type compares this constant with the wanted kind to find the signed type.
  static constexpr TransactionKind kind = TransactionKind::kActivationVote;
  static constexpr std::tuple list{
      NestedField<R, UnsignedActivationVoteTransaction>{&R::unsigned_activation_vote},
      HexField<R>{&R::signature, "signature", 666, "Missing transaction signature.",
                  "Invalid activation vote signature hex: ",
                  "Invalid activation vote signature byte count"},
  };
};

// Stops the build if body_matches_kind does not hold for the signed table.
static_assert(body_matches_kind<ActivationVoteTransaction>());

// The record with every field as given; checks nothing.
UnsignedActivationVoteTransaction new_unsigned_activation_vote(
    std::uint8_t txtype, std::uint32_t timestamp, std::string_view proposal_key,
    std::string_view development_hash, std::string_view development_location,
    std::string_view address, std::uint8_t vote, std::uint64_t txfee);
ActivationVoteTransaction new_signed_activation_vote(
    UnsignedActivationVoteTransaction unsigned_activation_vote, std::string_view signature);

}  // namespace brevane::core
