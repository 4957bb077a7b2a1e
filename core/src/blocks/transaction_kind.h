#pragma once
// The one-byte kind code of every transaction and what each kind is made of.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brevane::core {

enum class TransactionKind : std::uint8_t {
  kGenesis = 0,
  kRewards = 1,
  kTransfer = 2,
  kCreateToken = 3,
  kCreateNft = 4,
  kMarketing = 5,
  kSwap = 6,
  kLoanContract = 7,
  kContractPayment = 8,
  kCollateralClaim = 9,
  kBurn = 10,
  kIssueToken = 11,
  kVanityAddress = 12,
  kStorageKey = 100,
  kStorageBool = 101,
  kStorageU8 = 102,
  kStorageU16 = 103,
  kStorageU32 = 104,
  kStorageU64 = 105,
  kStorageU128 = 106,
  kStorageString = 107,
  kStorageI8 = 108,
  kStorageI16 = 109,
  kStorageI32 = 110,
  kStorageI64 = 111,
  kStorageI128 = 112,
  kDeleteKey = 113,
  kProposalKey = 200,
  kProposalVote = 201,
  kActivationVote = 202,
};

struct TransactionKindInfo {
  TransactionKind kind;
  std::string_view module;        // the blocks/ module that holds the kind's records
  std::string_view unsigned_key;  // key of the unsigned record in the signed record; empty: none
  std::size_t body_bytes;         // binary length after the kind byte
};

// Body lengths follow the field tables; blocks/record_fields.h checks each against its kind's
// fields at compile time.
inline constexpr std::array<TransactionKindInfo, 30> kTransactionKinds{{
    {TransactionKind::kGenesis, "genesis", "unsigned", 48},
    {TransactionKind::kRewards, "rewards", "unsigned", 12},
    {TransactionKind::kTransfer, "transfer", "unsigned_transfer", 749},
    {TransactionKind::kCreateToken, "token", "unsigned_create_token", 724},
    {TransactionKind::kCreateNft, "nft", "unsigned_create_nft", 921},
    {TransactionKind::kMarketing, "marketing", "unsigned_marketing", 860},
    {TransactionKind::kSwap, "swap", "unsigned_swap", 1470},
    {TransactionKind::kLoanContract, "loans", "unsigned_loan_contract", 1491},
    {TransactionKind::kContractPayment, "loan_payment", "unsigned_contract_payment", 780},
    {TransactionKind::kCollateralClaim, "collateral", "unsigned_collateral_claim", 732},
    {TransactionKind::kBurn, "burn", "unsigned_burn", 727},
    {TransactionKind::kIssueToken, "issue_token", "unsigned_issue_token", 723},
    {TransactionKind::kVanityAddress, "vanity", "unsigned_vanity_address", 722},
    {TransactionKind::kStorageKey, "storage_key", "unsigned_storagekey", 700},
    {TransactionKind::kStorageBool, "storage_values", "unsigned_storagebool", 783},
    {TransactionKind::kStorageU8, "storage_values", "unsigned_storageu8", 783},
    {TransactionKind::kStorageU16, "storage_values", "unsigned_storageu16", 784},
    {TransactionKind::kStorageU32, "storage_values", "unsigned_storageu32", 786},
    {TransactionKind::kStorageU64, "storage_values", "unsigned_storageu64", 790},
    {TransactionKind::kStorageU128, "storage_values", "unsigned_storageu128", 798},
    {TransactionKind::kStorageString, "storage_values", "unsigned_storage", 994},
    {TransactionKind::kStorageI8, "storage_values", "unsigned_storagei8", 783},
    {TransactionKind::kStorageI16, "storage_values", "unsigned_storagei16", 784},
    {TransactionKind::kStorageI32, "storage_values", "unsigned_storagei32", 786},
    {TransactionKind::kStorageI64, "storage_values", "unsigned_storagei64", 790},
    {TransactionKind::kStorageI128, "storage_values", "unsigned_storagei128", 798},
    {TransactionKind::kDeleteKey, "delete_key", "unsigned_deletekey", 782},
    {TransactionKind::kProposalKey, "proposal_key", "", 732},
    {TransactionKind::kProposalVote, "proposal_vote", "", 733},
    {TransactionKind::kActivationVote, "activation_vote", "", 865},
}};

constexpr std::uint8_t kind_code(TransactionKind kind) {
  return static_cast<std::uint8_t>(kind);
}

// The kind of a code byte: exactly the thirty codes above, nothing for any other byte.
constexpr std::optional<TransactionKind> transaction_kind_from_byte(std::uint8_t code) {
  for (const auto& info : kTransactionKinds) {
    if (kind_code(info.kind) == code) return info.kind;
  }
  return std::nullopt;
}

// The facts of a kind; every enumerator has an entry.
constexpr const TransactionKindInfo& kind_info(TransactionKind kind) {
  for (const auto& info : kTransactionKinds) {
    if (info.kind == kind) return info;
  }
  return kTransactionKinds.front();
}

}  // namespace brevane::core
