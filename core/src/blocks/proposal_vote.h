/*
 * Describes a vote as an unsigned record and a signed wrapper, each with a field list for the
 * binary writer. The nested fields are written before the signature, in list order, and the first
 * failing field ends the conversion with its own text. The messages name the voter or the vote, so
 * a failure can be told from that of a proposal record with similar fields.
 */
#pragma once
// Kind 201: a vote on a proposal. Written only, from flat transaction JSON.
#include <string>
#include <string_view>

#include "blocks/record_fields.h"

namespace brevane::core {

struct UnsignedProposalVoteTransaction {
  std::uint8_t txtype = kind_code(TransactionKind::kProposalVote);
  std::uint32_t timestamp = 0;
  // Held as hex text; it must decode to 32 bytes when the record is written.
  std::string proposal_key;
  std::string address;
  // One byte, so values from 0 to 255 fit.
  std::uint8_t vote = 0;
  std::uint64_t txfee = 0;
  bool operator==(const UnsignedProposalVoteTransaction&) const = default;
};

// Keeps the signature apart from the voted fields, so the unsigned record can exist complete
// before anything is signed.
struct ProposalVoteTransaction {
  UnsignedProposalVoteTransaction unsigned_proposal_vote;
  std::string signature;
  bool operator==(const ProposalVoteTransaction&) const = default;
};

template <>
struct RecordFields<UnsignedProposalVoteTransaction> {
  using R = UnsignedProposalVoteTransaction;
  static constexpr TransactionKind kind = TransactionKind::kProposalVote;
  // proposal_key occupies bytes 4 to 35, address 36 to 57, vote byte 58 and txfee 59 to 66, making
  // 67 bytes. Inserting an entry moves the fields after it, so old and new layouts would not be
  // compatible.
  static constexpr std::tuple list{
      TimeField<R>{&R::timestamp, "timestamp"},
      HexField<R>{&R::proposal_key, "proposal_key", 32, "Missing proposal key.",
                  "Invalid proposal key hex: ", "Invalid proposal key byte count"},
      AddressField<R>{&R::address, "address", "Missing proposal voter wallet address.",
                      "Invalid proposal voter short address",
                      "Invalid proposal voter short address bytes"},
      UintField<R, std::uint8_t>{&R::vote, "vote", "Missing or invalid proposal vote."},
      UintField<R, std::uint64_t>{&R::txfee, "txfee", "Missing or invalid txfee."},
  };
};

template <>
struct RecordFields<ProposalVoteTransaction> {
  using R = ProposalVoteTransaction;
  static constexpr TransactionKind kind = TransactionKind::kProposalVote;
  // A signature of 1330 hex digits decodes to 665 bytes and is refused with the byte-count text.
  // With the full 666 the body is 733 bytes.
  static constexpr std::tuple list{
      NestedField<R, UnsignedProposalVoteTransaction>{&R::unsigned_proposal_vote},
      HexField<R>{
          &R::signature, "signature", 666, "Missing transaction signature.",
          "Invalid proposal vote signature hex: ", "Invalid proposal vote signature byte count"},
  };
};

// Checks the list against the kind during compilation, so a mismatch never reaches a running
// program.
static_assert(body_matches_kind<ProposalVoteTransaction>());

// The record with every field as given; checks nothing.
UnsignedProposalVoteTransaction new_unsigned_proposal_vote(std::uint8_t txtype,
                                                           std::uint32_t timestamp,
                                                           std::string_view proposal_key,
                                                           std::string_view address,
                                                           std::uint8_t vote, std::uint64_t txfee);
ProposalVoteTransaction new_signed_proposal_vote(
    UnsignedProposalVoteTransaction unsigned_proposal_vote, std::string_view signature);

}  // namespace brevane::core
