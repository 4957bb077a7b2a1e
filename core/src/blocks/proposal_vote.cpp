/*
 * Assembles vote records, first the unsigned fields and then the wrapper that takes them over and
 * adds the signature.
 */
#include "blocks/proposal_vote.h"

namespace brevane::core {

UnsignedProposalVoteTransaction new_unsigned_proposal_vote(std::uint8_t txtype,
                                                           std::uint32_t timestamp,
                                                           std::string_view proposal_key,
                                                           std::string_view address,
                                                           std::uint8_t vote, std::uint64_t txfee) {
  // vote comes before txfee. Swapped, the 64-bit fee would land in a one-byte member, which brace
  // initialization rejects as narrowing; the two strings have no such protection.
  return {txtype, timestamp, std::string(proposal_key), std::string(address), vote, txfee};
}

ProposalVoteTransaction new_signed_proposal_vote(
    UnsignedProposalVoteTransaction unsigned_proposal_vote, std::string_view signature) {
  return {std::move(unsigned_proposal_vote), std::string(signature)};
}

}  // namespace brevane::core
