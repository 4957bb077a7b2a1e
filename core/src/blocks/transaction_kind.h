/*
 * Holds one compile-time table with the facts of each transaction kind: its family, binary length,
 * failure labels, and whether it can be hashed, written or decoded. Code that starts from a raw
 * byte goes through transaction_kind_from_byte first, and then asks kind_info for the entry.
 * Static assertions compare the flags, labels and lookup places with each other, so an
 * inconsistent entry stops the build. The table never changes at run time, so the references and
 * text views taken from it stay valid.
 */
#pragma once
// The one-byte kind code of every transaction and what each kind is made of.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brevane::core {

// The numbers are the first byte of a binary transaction, so renumbering a kind would change how
// existing bytes are read. Codes 13 to 99, 114 to 199 and 203 to 255 are unassigned. A new kind
// needs an enumerator, a table entry and a larger array size: too many entries fail to compile,
// but too few would leave blank entries at the end that carry kind 0.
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
  // The storage codes run without a gap from here to kDeleteKey, 14 in all. The typed values lie
  // strictly between those two, and an assertion below relies on that numeric order.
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
  // The three governance kinds have a writer label but no reader label, no unsigned key and no
  // hash.
  kProposalKey = 200,
  kProposalVote = 201,
  kActivationVote = 202,
};

// The families of kinds, each a range of codes.
enum class KindGroup : std::uint8_t {
  kNodeMade,    // genesis and rewards: made by nodes, never built or hashed by the wallet
  kLedger,      // transfer to vanity address (2 to 12): coins, tokens, NFTs, offers and loans
  kStorage,     // the data storage key, values and delete key (100 to 113)
  kGovernance,  // proposal and activation votes (200 to 202): only written
};

// One row of the table. The rows use designated initializers, which C++ requires in member order,
// so moving a member here means reordering every row that names it. A member without a default
// that a row omits becomes zero or false without an error, so rows should spell out the length and
// the three flags.
struct TransactionKindInfo {
  TransactionKind kind;
  // Decides which checks below apply: the ledger and storage families must be hashed, and storage
  // alone must have a lookup place.
  KindGroup group;
  // Key of the unsigned record in the signed record; empty: none.
  std::string_view unsigned_key = {};
  // Excludes the kind byte, so a whole swap takes 1 + 1470 = 1471 bytes. The fixed-width storage
  // values show how a field's width counts: each is the delete key's 782 plus the size of its
  // value, giving 783 for u8, 784 for u16, 786 for u32, 790 for u64 and 798 for u128, with the
  // signed types matching.
  std::size_t body_bytes;              // binary length after the kind byte
  std::string_view encode_label = {};  // put before a binary writer failure; empty: not writable
  // Ends in a colon and a blank because decode_transaction joins the reader's text directly to it.
  std::string_view decode_label = {};  // put before a binary reader failure; empty: not decodable
  // True for the ledger and storage families only, which the first assertion enforces.
  bool hashed;                         // has a canonical compact JSON and a transaction hash
  // Must agree with encode_label: a kind given a writer needs both changed together.
  bool writable;                       // the binary writer takes its flat JSON
  // decode_transaction tests this before choosing a record type, and reports a kind without it as
  // unknown.
  bool decodable;                      // the binary reader turns its bytes into JSON
  // Empty for the storage key and the delete key, which belong to the storage family but carry no
  // typed value.
  std::string_view storage_type = {};  // a typed storage value's type word; empty: not one
  // Flat JSON of a storage kind may hold its unsigned record under `unsigned_key`; when the top
  // level has no `txtype` the writer looks for such a record in this place (1 first); 0: never.
  std::uint8_t nested_lookup = 0;
  // Display text, worded separately from the labels: kContractPayment is listed as "Loan Payment".
  std::string_view type_name = {};  // how a saved transaction is listed; empty: "Unknown"
};

// Body lengths follow the field tables; blocks/record_fields.h checks each against its kind's
// fields at compile time.
inline constexpr std::array<TransactionKindInfo, 30> kTransactionKinds{{
    {.kind = TransactionKind::kGenesis,
     .group = KindGroup::kNodeMade,
     .unsigned_key = "unsigned",
     .body_bytes = 48,
     .decode_label = "Failed to decode genesis transaction: ",
     .hashed = false,
     .writable = false,
     .decodable = true},
    {.kind = TransactionKind::kRewards,
     .group = KindGroup::kNodeMade,
     .unsigned_key = "unsigned",
     .body_bytes = 12,
     .decode_label = "Failed to decode rewards transaction: ",
     .hashed = false,
     .writable = false,
     .decodable = true},
    {.kind = TransactionKind::kTransfer,
     .group = KindGroup::kLedger,
     .unsigned_key = "unsigned_transfer",
     .body_bytes = 749,
     .encode_label = "Failed to serialize transfer transaction: ",
     .decode_label = "Failed to decode transfer transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .type_name = "Transfer"},
    {.kind = TransactionKind::kCreateToken,
     .group = KindGroup::kLedger,
     .unsigned_key = "unsigned_create_token",
     .body_bytes = 724,
     .encode_label = "Failed to serialize token transaction: ",
     .decode_label = "Failed to decode token creation transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .type_name = "Create Token"},
    {.kind = TransactionKind::kCreateNft,
     .group = KindGroup::kLedger,
     .unsigned_key = "unsigned_create_nft",
     .body_bytes = 921,
     .encode_label = "Failed to serialize NFT transaction: ",
     .decode_label = "Failed to decode NFT creation transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .type_name = "Create NFT"},
    {.kind = TransactionKind::kMarketing,
     .group = KindGroup::kLedger,
     .unsigned_key = "unsigned_marketing",
     .body_bytes = 860,
     .encode_label = "Failed to serialize marketing transaction: ",
     .decode_label = "Failed to decode marketing transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .type_name = "Marketing"},
    {.kind = TransactionKind::kSwap,
     .group = KindGroup::kLedger,
     .unsigned_key = "unsigned_swap",
     .body_bytes = 1470,
     .encode_label = "Failed to serialize swap transaction: ",
     .decode_label = "Failed to decode swap transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .type_name = "Swap"},
    {.kind = TransactionKind::kLoanContract,
     .group = KindGroup::kLedger,
     .unsigned_key = "unsigned_loan_contract",
     .body_bytes = 1491,
     .encode_label = "Failed to serialize loan contract transaction: ",
     .decode_label = "Failed to decode loan contract transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .type_name = "Loan"},
    {.kind = TransactionKind::kContractPayment,
     .group = KindGroup::kLedger,
     .unsigned_key = "unsigned_contract_payment",
     .body_bytes = 780,
     .encode_label = "Failed to serialize contract payment transaction: ",
     .decode_label = "Failed to decode loan payment transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .type_name = "Loan Payment"},
    {.kind = TransactionKind::kCollateralClaim,
     .group = KindGroup::kLedger,
     .unsigned_key = "unsigned_collateral_claim",
     .body_bytes = 732,
     .encode_label = "Failed to serialize collateral claim transaction: ",
     .decode_label = "Failed to decode collateral claim transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .type_name = "Collateral Claim"},
    {.kind = TransactionKind::kBurn,
     .group = KindGroup::kLedger,
     .unsigned_key = "unsigned_burn",
     .body_bytes = 727,
     .encode_label = "Failed to serialize burn transaction: ",
     .decode_label = "Failed to decode burn transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .type_name = "Burn"},
    {.kind = TransactionKind::kIssueToken,
     .group = KindGroup::kLedger,
     .unsigned_key = "unsigned_issue_token",
     .body_bytes = 723,
     .encode_label = "Failed to serialize issue-token transaction: ",
     .decode_label = "Failed to decode token issue transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .type_name = "Issue Token"},
    {.kind = TransactionKind::kVanityAddress,
     .group = KindGroup::kLedger,
     .unsigned_key = "unsigned_vanity_address",
     .body_bytes = 722,
     .encode_label = "Failed to serialize vanity transaction: ",
     .decode_label = "Failed to decode vanity transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .type_name = "Vanity Address"},
    {.kind = TransactionKind::kStorageKey,
     .group = KindGroup::kStorage,
     .unsigned_key = "unsigned_storagekey",
     .body_bytes = 700,
     .encode_label = "Failed to serialize storage-key transaction: ",
     .decode_label = "Failed to decode storage key transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .nested_lookup = 1,
     .type_name = "Data Storage Key"},
    {.kind = TransactionKind::kStorageBool,
     .group = KindGroup::kStorage,
     .unsigned_key = "unsigned_storagebool",
     .body_bytes = 783,
     .encode_label = "Failed to serialize storage-bool transaction: ",
     .decode_label = "Failed to decode storage bool transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .storage_type = "bool",
     .nested_lookup = 2,
     .type_name = "Data Storage Bool"},
    {.kind = TransactionKind::kStorageU8,
     .group = KindGroup::kStorage,
     .unsigned_key = "unsigned_storageu8",
     .body_bytes = 783,
     .encode_label = "Failed to serialize storage-u8 transaction: ",
     .decode_label = "Failed to decode storage u8 transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .storage_type = "u8",
     .nested_lookup = 3,
     .type_name = "Data Storage U8"},
    {.kind = TransactionKind::kStorageU16,
     .group = KindGroup::kStorage,
     .unsigned_key = "unsigned_storageu16",
     .body_bytes = 784,
     .encode_label = "Failed to serialize storage-u16 transaction: ",
     .decode_label = "Failed to decode storage u16 transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .storage_type = "u16",
     .nested_lookup = 4,
     .type_name = "Data Storage U16"},
    {.kind = TransactionKind::kStorageU32,
     .group = KindGroup::kStorage,
     .unsigned_key = "unsigned_storageu32",
     .body_bytes = 786,
     .encode_label = "Failed to serialize storage-u32 transaction: ",
     .decode_label = "Failed to decode storage u32 transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .storage_type = "u32",
     .nested_lookup = 5,
     .type_name = "Data Storage U32"},
    {.kind = TransactionKind::kStorageU64,
     .group = KindGroup::kStorage,
     .unsigned_key = "unsigned_storageu64",
     .body_bytes = 790,
     .encode_label = "Failed to serialize storage-u64 transaction: ",
     .decode_label = "Failed to decode storage u64 transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .storage_type = "u64",
     .nested_lookup = 6,
     .type_name = "Data Storage U64"},
    {.kind = TransactionKind::kStorageU128,
     .group = KindGroup::kStorage,
     .unsigned_key = "unsigned_storageu128",
     .body_bytes = 798,
     .encode_label = "Failed to serialize storage-u128 transaction: ",
     .decode_label = "Failed to decode storage u128 transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .storage_type = "u128",
     .nested_lookup = 7,
     .type_name = "Data Storage U128"},
    {.kind = TransactionKind::kStorageString,
     .group = KindGroup::kStorage,
     .unsigned_key = "unsigned_storage",
     .body_bytes = 994,
     .encode_label = "Failed to serialize storage-string transaction: ",
     .decode_label = "Failed to decode storage string transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .storage_type = "string",
     .nested_lookup = 8,
     .type_name = "Data Storage String"},
    {.kind = TransactionKind::kStorageI8,
     .group = KindGroup::kStorage,
     .unsigned_key = "unsigned_storagei8",
     .body_bytes = 783,
     .encode_label = "Failed to serialize storage-i8 transaction: ",
     .decode_label = "Failed to decode storage i8 transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .storage_type = "i8",
     .nested_lookup = 10,
     .type_name = "Data Storage I8"},
    {.kind = TransactionKind::kStorageI16,
     .group = KindGroup::kStorage,
     .unsigned_key = "unsigned_storagei16",
     .body_bytes = 784,
     .encode_label = "Failed to serialize storage-i16 transaction: ",
     .decode_label = "Failed to decode storage i16 transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .storage_type = "i16",
     .nested_lookup = 11,
     .type_name = "Data Storage I16"},
    {.kind = TransactionKind::kStorageI32,
     .group = KindGroup::kStorage,
     .unsigned_key = "unsigned_storagei32",
     .body_bytes = 786,
     .encode_label = "Failed to serialize storage-i32 transaction: ",
     .decode_label = "Failed to decode storage i32 transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .storage_type = "i32",
     .nested_lookup = 12,
     .type_name = "Data Storage I32"},
    {.kind = TransactionKind::kStorageI64,
     .group = KindGroup::kStorage,
     .unsigned_key = "unsigned_storagei64",
     .body_bytes = 790,
     .encode_label = "Failed to serialize storage-i64 transaction: ",
     .decode_label = "Failed to decode storage i64 transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .storage_type = "i64",
     .nested_lookup = 13,
     .type_name = "Data Storage I64"},
    {.kind = TransactionKind::kStorageI128,
     .group = KindGroup::kStorage,
     .unsigned_key = "unsigned_storagei128",
     .body_bytes = 798,
     .encode_label = "Failed to serialize storage-i128 transaction: ",
     .decode_label = "Failed to decode storage i128 transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .storage_type = "i128",
     .nested_lookup = 14,
     .type_name = "Data Storage I128"},
    {.kind = TransactionKind::kDeleteKey,
     .group = KindGroup::kStorage,
     .unsigned_key = "unsigned_deletekey",
     .body_bytes = 782,
     .encode_label = "Failed to serialize delete-key transaction: ",
     .decode_label = "Failed to decode storage delete transaction: ",
     .hashed = true,
     .writable = true,
     .decodable = true,
     .nested_lookup = 9},
    {.kind = TransactionKind::kProposalKey,
     .group = KindGroup::kGovernance,
     .body_bytes = 732,
     .encode_label = "Failed to serialize proposal-key transaction: ",
     .hashed = false,
     .writable = true,
     .decodable = false},
    {.kind = TransactionKind::kProposalVote,
     .group = KindGroup::kGovernance,
     .body_bytes = 733,
     .encode_label = "Failed to serialize proposal-vote transaction: ",
     .hashed = false,
     .writable = true,
     .decodable = false},
    {.kind = TransactionKind::kActivationVote,
     .group = KindGroup::kGovernance,
     .body_bytes = 865,
     .encode_label = "Failed to serialize activation-vote transaction: ",
     .hashed = false,
     .writable = true,
     .decodable = false},
}};

// A kind is writable (decodable) exactly when it has a writer (reader) label; the wallet hashes
// exactly the ledger and storage kinds, and the writer looks for a nested record of exactly the
// storage kinds, each in its own place.
static_assert([] {
  // Counts the storage kinds, and so fixes which places must be taken.
  std::size_t places = 0;
  // One bit for each place in use: place 1 sets bit 1, and bit 0 stays clear because 0 means no
  // lookup.
  std::uint32_t seen = 0;
  for (const auto& info : kTransactionKinds) {
    // Both sides are booleans, and equality is the bad case: writable with an empty label, or not
    // writable with a label. Genesis compares false with true and passes.
    if (info.writable == info.encode_label.empty()) return false;
    if (info.decodable == info.decode_label.empty()) return false;
    const bool storage = info.group == KindGroup::kStorage;
    // Comparing for inequality checks both directions, so a hashed governance kind fails just as
    // an unhashed ledger kind does.
    if (info.hashed != (storage || info.group == KindGroup::kLedger)) return false;
    // A storage kind without a place fails, and so does a place given to a kind of any other
    // family.
    if (storage != (info.nested_lookup != 0)) return false;
    if (storage) {
      ++places;
      // Two kinds sharing a place set the same bit, which leaves another bit clear and makes the
      // final comparison fail. Places need not follow the codes: the delete key has place 9, ahead
      // of the signed integers at 10 to 14.
      seen |= std::uint32_t{1} << info.nested_lookup;
    }
  }
  // The expected mask has bits 1 to `places` set. With 14 storage kinds that is (1 << 15) - 2 =
  // 32766. A gap, a duplicate or a place above the count gives another mask, so removing a storage
  // kind means closing up the places after it.
  return seen == ((std::uint32_t{1} << (places + 1)) - 2);
}());

// Exactly the typed storage value kinds (bool to i128) carry a type word.
static_assert([] {
  for (const auto& info : kTransactionKinds) {
    // This is a range over the codes, here 101 to 112. A kind added between those two enumerators
    // counts as typed and must have a type word.
    const bool typed =
        info.kind >= TransactionKind::kStorageBool && info.kind <= TransactionKind::kStorageI128;
    // Equality is again the failure: a typed kind with no word, or a word on a kind outside the
    // range.
    if (typed == info.storage_type.empty()) return false;
  }
  return true;
}());

// Gives the number behind an enumerator, which has no implicit conversion because the enum is
// scoped. The record structs use it to preset their txtype.
constexpr std::uint8_t kind_code(TransactionKind kind) {
  return static_cast<std::uint8_t>(kind);
}

// The kind of a code byte: exactly the thirty codes above, nothing for any other byte.
constexpr std::optional<TransactionKind> transaction_kind_from_byte(std::uint8_t code) {
  // Searches the table instead of casting the byte, because a cast would accept an unassigned code
  // such as 50 and yield a value that has no entry.
  for (const auto& info : kTransactionKinds) {
    if (kind_code(info.kind) == code) return info.kind;
  }
  // An empty result leaves the wording of the failure to the caller; decode_transaction puts the
  // code into its message.
  return std::nullopt;
}

// The facts of a kind; every enumerator has an entry.
constexpr const TransactionKindInfo& kind_info(TransactionKind kind) {
  // A linear search is enough for thirty entries, and it also works in constant expressions.
  // Indexing by code would not, since the codes have gaps: kStorageKey is 100 but sits at index
  // 13.
  for (const auto& info : kTransactionKinds) {
    if (info.kind == kind) return info;
  }
  // Reached only for a value that is not an enumerator, such as a number cast to the type. It then
  // returns the genesis entry, which looks like a normal answer, so raw bytes must go through
  // transaction_kind_from_byte first.
  return kTransactionKinds.front();
}

}  // namespace brevane::core
