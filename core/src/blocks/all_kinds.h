#pragma once
// Every transaction kind's records, and a way to reach the signed record type of a kind code.
#include <cstddef>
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

template <class... T>
struct TypeList {};

// The signed record of every kind, in the order of kTransactionKinds.
using AllSignedRecords =
    TypeList<GenesisTransaction, RewardsTransaction, TransferTransaction, CreateTokenTransaction,
             CreateNftTransaction, MarketingTransaction, SwapTransaction, LoanContractTransaction,
             ContractPaymentTransaction, CollateralClaimTransaction, BurnTransaction,
             IssueTokenTransaction, VanityAddressTransaction, StorageKey, StorageBool, StorageU8,
             StorageU16, StorageU32, StorageU64, StorageU128, StorageString, StorageI8, StorageI16,
             StorageI32, StorageI64, StorageI128, DeleteKey, ProposalKeyTransaction,
             ProposalVoteTransaction, ActivationVoteTransaction>;

namespace kinds_detail {

template <class... S>
constexpr bool lists_every_kind(TypeList<S...>) {
  constexpr TransactionKind kinds[] = {RecordFields<S>::kind...};
  if (sizeof...(S) != kTransactionKinds.size()) return false;
  for (std::size_t i = 0; i < kTransactionKinds.size(); ++i) {
    if (kinds[i] != kTransactionKinds[i].kind) return false;
  }
  return true;
}
static_assert(lists_every_kind(AllSignedRecords{}));

template <class Fn, class First, class... Rest>
decltype(auto) with_record_of(TransactionKind kind, Fn& fn, TypeList<First, Rest...>) {
  if constexpr (sizeof...(Rest) == 0) {
    return fn(std::type_identity<First>{});  // the last kind; every enumerator is listed
  } else {
    if (RecordFields<First>::kind == kind) return fn(std::type_identity<First>{});
    return with_record_of(kind, fn, TypeList<Rest...>{});
  }
}

}  // namespace kinds_detail

// Calls fn(std::type_identity<SignedRecordType>{}) for the kind and returns its result; every
// call must return the same type.
template <class Fn>
decltype(auto) with_signed_record_type(TransactionKind kind, Fn&& fn) {
  return kinds_detail::with_record_of(kind, fn, AllSignedRecords{});
}

}  // namespace brevane::core
