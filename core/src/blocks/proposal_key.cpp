/*
 * Assembles proposal records in two steps, first the unsigned fields and then the wrapper with its
 * signature.
 */
#include "blocks/proposal_key.h"

namespace brevane::core {

UnsignedProposalKeyTransaction new_unsigned_proposal_key(std::uint8_t txtype,
                                                         std::uint32_t timestamp,
                                                         std::string_view proposal_hash,
                                                         std::string_view address,
                                                         std::uint64_t txfee) {
  // proposal_hash and address are both strings, so only this order keeps them apart. Neither is
  // checked here; bad hex or a bad address surfaces when the record is written.
  return {txtype, timestamp, std::string(proposal_hash), std::string(address), txfee};
}

ProposalKeyTransaction new_signed_proposal_key(UnsignedProposalKeyTransaction unsigned_proposal_key,
                                               std::string_view signature) {
  return {std::move(unsigned_proposal_key), std::string(signature)};
}

}  // namespace brevane::core
