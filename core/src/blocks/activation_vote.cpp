/*
 * Builds activation vote records: caller text is copied into owned strings, and a finished
 * unsigned record is moved into the signed one.
 */
#include "blocks/activation_vote.h"

namespace brevane::core {

UnsignedActivationVoteTransaction new_unsigned_activation_vote(
    std::uint8_t txtype, std::uint32_t timestamp, std::string_view proposal_key,
    std::string_view development_hash, std::string_view development_location,
    std::string_view address, std::uint8_t vote, std::uint64_t txfee) {
  // Braces fill members in declaration order, so swapping two of the four neighbouring texts would
  // still compile.
  return {txtype,
          timestamp,
          std::string(proposal_key),
          std::string(development_hash),
          std::string(development_location),
          std::string(address),
          vote,
          txfee};
}

ActivationVoteTransaction new_signed_activation_vote(
    UnsignedActivationVoteTransaction unsigned_activation_vote, std::string_view signature) {
  return {std::move(unsigned_activation_vote), std::string(signature)};
}

}  // namespace brevane::core
