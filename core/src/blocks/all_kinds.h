#pragma once
// Every transaction kind's records, and a way to reach the signed record type of a kind code.
#include <type_traits>

#include "blocks/activation_vote.h"
#include "blocks/burn.h"
#include "blocks/collateral.h"
#include "blocks/delete_key.h"
#include "blocks/genesis.h"
#include "blocks/issue_token.h"
#include "blocks/loan_payment.h"
#include "blocks/loans.h"
#include "blocks/marketing.h"
#include "blocks/nft.h"
#include "blocks/proposal_key.h"
#include "blocks/proposal_vote.h"
#include "blocks/rewards.h"
#include "blocks/storage_key.h"
#include "blocks/storage_values.h"
#include "blocks/swap.h"
#include "blocks/token.h"
#include "blocks/transfer.h"
#include "blocks/vanity.h"

namespace brevane::core {

// Calls fn(std::type_identity<SignedRecordType>{}) for the kind and returns its result; every
// call must return the same type.
template <class Fn>
decltype(auto) with_signed_record_type(TransactionKind kind, Fn&& fn) {
  using K = TransactionKind;
  switch (kind) {
    case K::kGenesis:
      return fn(std::type_identity<GenesisTransaction>{});
    case K::kRewards:
      return fn(std::type_identity<RewardsTransaction>{});
    case K::kTransfer:
      return fn(std::type_identity<TransferTransaction>{});
    case K::kCreateToken:
      return fn(std::type_identity<CreateTokenTransaction>{});
    case K::kCreateNft:
      return fn(std::type_identity<CreateNftTransaction>{});
    case K::kMarketing:
      return fn(std::type_identity<MarketingTransaction>{});
    case K::kSwap:
      return fn(std::type_identity<SwapTransaction>{});
    case K::kLoanContract:
      return fn(std::type_identity<LoanContractTransaction>{});
    case K::kContractPayment:
      return fn(std::type_identity<ContractPaymentTransaction>{});
    case K::kCollateralClaim:
      return fn(std::type_identity<CollateralClaimTransaction>{});
    case K::kBurn:
      return fn(std::type_identity<BurnTransaction>{});
    case K::kIssueToken:
      return fn(std::type_identity<IssueTokenTransaction>{});
    case K::kVanityAddress:
      return fn(std::type_identity<VanityAddressTransaction>{});
    case K::kStorageKey:
      return fn(std::type_identity<StorageKey>{});
    case K::kStorageBool:
      return fn(std::type_identity<StorageBool>{});
    case K::kStorageU8:
      return fn(std::type_identity<StorageU8>{});
    case K::kStorageU16:
      return fn(std::type_identity<StorageU16>{});
    case K::kStorageU32:
      return fn(std::type_identity<StorageU32>{});
    case K::kStorageU64:
      return fn(std::type_identity<StorageU64>{});
    case K::kStorageU128:
      return fn(std::type_identity<StorageU128>{});
    case K::kStorageString:
      return fn(std::type_identity<StorageString>{});
    case K::kStorageI8:
      return fn(std::type_identity<StorageI8>{});
    case K::kStorageI16:
      return fn(std::type_identity<StorageI16>{});
    case K::kStorageI32:
      return fn(std::type_identity<StorageI32>{});
    case K::kStorageI64:
      return fn(std::type_identity<StorageI64>{});
    case K::kStorageI128:
      return fn(std::type_identity<StorageI128>{});
    case K::kDeleteKey:
      return fn(std::type_identity<DeleteKey>{});
    case K::kProposalKey:
      return fn(std::type_identity<ProposalKeyTransaction>{});
    case K::kProposalVote:
      return fn(std::type_identity<ProposalVoteTransaction>{});
    case K::kActivationVote:
      return fn(std::type_identity<ActivationVoteTransaction>{});
  }
  return fn(std::type_identity<TransferTransaction>{});  // unreachable for a valid enumerator
}

}  // namespace brevane::core
