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
  std::string_view unsigned_key;  // key of the unsigned record in the signed record; empty: none
  std::size_t body_bytes;         // binary length after the kind byte
  std::string_view encode_label;  // put before a binary writer failure; empty: not writable
  std::string_view decode_label;  // put before a binary reader failure; empty: not decodable
  bool hashed;                    // has a canonical compact JSON and a transaction hash
  bool writable;                  // the binary writer takes its flat JSON
  bool decodable;                 // the binary reader turns its bytes into JSON
  std::string_view storage_type = "";  // a typed storage value's type word; empty: not one
};

// Body lengths follow the field tables; blocks/record_fields.h checks each against its kind's
// fields at compile time.
inline constexpr std::array<TransactionKindInfo, 30> kTransactionKinds{{
    {TransactionKind::kGenesis, "unsigned", 48, "", "Failed to decode genesis transaction: ", false,
     false, true},
    {TransactionKind::kRewards, "unsigned", 12, "", "Failed to decode rewards transaction: ", false,
     false, true},
    {TransactionKind::kTransfer, "unsigned_transfer", 749,
     "Failed to serialize transfer transaction: ", "Failed to decode transfer transaction: ", true,
     true, true},
    {TransactionKind::kCreateToken, "unsigned_create_token", 724,
     "Failed to serialize token transaction: ", "Failed to decode token creation transaction: ",
     true, true, true},
    {TransactionKind::kCreateNft, "unsigned_create_nft", 921,
     "Failed to serialize NFT transaction: ", "Failed to decode NFT creation transaction: ", true,
     true, true},
    {TransactionKind::kMarketing, "unsigned_marketing", 860,
     "Failed to serialize marketing transaction: ", "Failed to decode marketing transaction: ",
     true, true, true},
    {TransactionKind::kSwap, "unsigned_swap", 1470, "Failed to serialize swap transaction: ",
     "Failed to decode swap transaction: ", true, true, true},
    {TransactionKind::kLoanContract, "unsigned_loan_contract", 1491,
     "Failed to serialize loan contract transaction: ",
     "Failed to decode loan contract transaction: ", true, true, true},
    {TransactionKind::kContractPayment, "unsigned_contract_payment", 780,
     "Failed to serialize contract payment transaction: ",
     "Failed to decode loan payment transaction: ", true, true, true},
    {TransactionKind::kCollateralClaim, "unsigned_collateral_claim", 732,
     "Failed to serialize collateral claim transaction: ",
     "Failed to decode collateral claim transaction: ", true, true, true},
    {TransactionKind::kBurn, "unsigned_burn", 727, "Failed to serialize burn transaction: ",
     "Failed to decode burn transaction: ", true, true, true},
    {TransactionKind::kIssueToken, "unsigned_issue_token", 723,
     "Failed to serialize issue-token transaction: ", "Failed to decode token issue transaction: ",
     true, true, true},
    {TransactionKind::kVanityAddress, "unsigned_vanity_address", 722,
     "Failed to serialize vanity transaction: ", "Failed to decode vanity transaction: ", true,
     true, true},
    {TransactionKind::kStorageKey, "unsigned_storagekey", 700,
     "Failed to serialize storage-key transaction: ", "Failed to decode storage key transaction: ",
     true, true, true},
    {TransactionKind::kStorageBool, "unsigned_storagebool", 783,
     "Failed to serialize storage-bool transaction: ",
     "Failed to decode storage bool transaction: ", true, true, true, "bool"},
    {TransactionKind::kStorageU8, "unsigned_storageu8", 783,
     "Failed to serialize storage-u8 transaction: ", "Failed to decode storage u8 transaction: ",
     true, true, true, "u8"},
    {TransactionKind::kStorageU16, "unsigned_storageu16", 784,
     "Failed to serialize storage-u16 transaction: ", "Failed to decode storage u16 transaction: ",
     true, true, true, "u16"},
    {TransactionKind::kStorageU32, "unsigned_storageu32", 786,
     "Failed to serialize storage-u32 transaction: ", "Failed to decode storage u32 transaction: ",
     true, true, true, "u32"},
    {TransactionKind::kStorageU64, "unsigned_storageu64", 790,
     "Failed to serialize storage-u64 transaction: ", "Failed to decode storage u64 transaction: ",
     true, true, true, "u64"},
    {TransactionKind::kStorageU128, "unsigned_storageu128", 798,
     "Failed to serialize storage-u128 transaction: ",
     "Failed to decode storage u128 transaction: ", true, true, true, "u128"},
    {TransactionKind::kStorageString, "unsigned_storage", 994,
     "Failed to serialize storage-string transaction: ",
     "Failed to decode storage string transaction: ", true, true, true, "string"},
    {TransactionKind::kStorageI8, "unsigned_storagei8", 783,
     "Failed to serialize storage-i8 transaction: ", "Failed to decode storage i8 transaction: ",
     true, true, true, "i8"},
    {TransactionKind::kStorageI16, "unsigned_storagei16", 784,
     "Failed to serialize storage-i16 transaction: ", "Failed to decode storage i16 transaction: ",
     true, true, true, "i16"},
    {TransactionKind::kStorageI32, "unsigned_storagei32", 786,
     "Failed to serialize storage-i32 transaction: ", "Failed to decode storage i32 transaction: ",
     true, true, true, "i32"},
    {TransactionKind::kStorageI64, "unsigned_storagei64", 790,
     "Failed to serialize storage-i64 transaction: ", "Failed to decode storage i64 transaction: ",
     true, true, true, "i64"},
    {TransactionKind::kStorageI128, "unsigned_storagei128", 798,
     "Failed to serialize storage-i128 transaction: ",
     "Failed to decode storage i128 transaction: ", true, true, true, "i128"},
    {TransactionKind::kDeleteKey, "unsigned_deletekey", 782,
     "Failed to serialize delete-key transaction: ",
     "Failed to decode storage delete transaction: ", true, true, true},
    {TransactionKind::kProposalKey, "", 732, "Failed to serialize proposal-key transaction: ", "",
     false, true, false},
    {TransactionKind::kProposalVote, "", 733, "Failed to serialize proposal-vote transaction: ", "",
     false, true, false},
    {TransactionKind::kActivationVote, "", 865,
     "Failed to serialize activation-vote transaction: ", "", false, true, false},
}};

// A kind is writable (decodable) exactly when it has a writer (reader) label.
static_assert([] {
  for (const auto& info : kTransactionKinds) {
    if (info.writable == info.encode_label.empty()) return false;
    if (info.decodable == info.decode_label.empty()) return false;
  }
  return true;
}());

// Exactly the typed storage value kinds (bool to i128) carry a type word.
static_assert([] {
  for (const auto& info : kTransactionKinds) {
    const bool typed =
        info.kind >= TransactionKind::kStorageBool && info.kind <= TransactionKind::kStorageI128;
    if (typed == info.storage_type.empty()) return false;
  }
  return true;
}());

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
