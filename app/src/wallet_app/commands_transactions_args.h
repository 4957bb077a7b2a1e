/*
 * Holds the arguments of the transaction commands as plain data, with no checks of its own. The
 * visitor passed to for_each_field receives each outside name together with a reference to the
 * member, so the same function can serve for filling a struct and for reading it. Only these lists
 * tie the quoted names to the members: a field added to a struct but left out of its list is not
 * seen by the visitor. The wallet key is optional and can be absent, while the text fields cannot
 * tell missing from empty.
 */
#pragma once
// The arguments of the commands that build a new transaction and save or broadcast it, in reading
// order: each struct names its row of the command table (`kName`) and lists its arguments once in
// `for_each_field`.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/secret.h"

namespace brevane::app {

struct BroadcastBurnTransactionArgs {
  static constexpr std::string_view kName = "broadcast_burn_transaction";
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string coin;
  // Starts at zero, so a visitor that leaves the member alone passes zero on; there is no separate
  // unset state.
  std::uint32_t nft_series = 0;
  // Value and fee travel as text, so no digit is lost to a floating-point type here; reading the
  // number is left to whoever uses the struct.
  std::string value;
  std::string txfee;
  // Hands out members of several types, so f has to be callable with each: here an optional
  // secret, a string and a 32-bit number. The function is not const, so a const struct cannot be
  // visited. The calls run in the written order.
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("coin", coin);
    f("nftSeries", nft_series);
    f("value", value);
    f("txfee", txfee);
  }
};
// Names a contract by its hash and has no fee field, unlike the burn arguments above, so the
// caller cannot give a fee with this command.
struct BroadcastCollateralClaimTransactionArgs {
  static constexpr std::string_view kName = "broadcast_collateral_claim_transaction";
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string contract_hash;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("contractHash", contract_hash);
  }
};
struct BroadcastCreateNftTransactionArgs {
  static constexpr std::string_view kName = "broadcast_create_nft_transaction";
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  // Series and ownership type have eight bits and hold 0 to 255, so a visitor has to deal with
  // larger input before storing it. std::uint8_t is normally unsigned char, so writing it to a
  // stream gives a character, not a number, unless it is widened first.
  std::uint8_t series = 0;
  std::uint8_t ownership_type = 0;
  std::string nft_name;
  std::string item_ipfs;
  // In contrast to the series above, the count has 32 bits and goes up to 4294967295.
  std::uint32_t count = 0;
  std::string description;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("series", series);
    f("ownershipType", ownership_type);
    f("nftName", nft_name);
    f("itemIpfs", item_ipfs);
    f("count", count);
    f("description", description);
    f("txfee", txfee);
  }
};
struct BroadcastCreateTokenTransactionArgs {
  static constexpr std::string_view kName = "broadcast_create_token_transaction";
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string ticker;
  std::string number;
  // False until a visitor sets it, so leaving the flag out does not turn it on.
  bool allow_more = false;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("ticker", ticker);
    f("number", number);
    f("allowMore", allow_more);
    f("txfee", txfee);
  }
};
// The storage details are all strings, mode and value_type included, so this struct accepts any
// text for them; which words are valid is not decided here.
struct BroadcastDataStorageTransactionArgs {
  static constexpr std::string_view kName = "broadcast_data_storage_transaction";
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string mode;
  std::string value_type;
  std::string storage_key;
  std::string field_key;
  std::string value;
  std::string previous_hash;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("mode", mode);
    f("valueType", value_type);
    f("storageKey", storage_key);
    f("fieldKey", field_key);
    f("value", value);
    f("previousHash", previous_hash);
    f("txfee", txfee);
  }
};
// Takes storage_key and field_key, with none of the mode, type, value or previous hash that
// writing takes. No save struct matches this one, since the command exists for broadcasting alone.
struct BroadcastDeleteStorageTransactionArgs {
  static constexpr std::string_view kName = "broadcast_delete_storage_transaction";
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string storage_key;
  std::string field_key;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("storageKey", storage_key);
    f("fieldKey", field_key);
    f("txfee", txfee);
  }
};
// Has the fields of the token creation arguments except allow_more, so that flag cannot be given
// with this command.
struct BroadcastIssueTokenTransactionArgs {
  static constexpr std::string_view kName = "broadcast_issue_token_transaction";
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string ticker;
  std::string number;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("ticker", ticker);
    f("number", number);
    f("txfee", txfee);
  }
};
struct BroadcastLoanPaymentTransactionArgs {
  static constexpr std::string_view kName = "broadcast_loan_payment_transaction";
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string contract_hash;
  std::string payback_amount;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("contractHash", contract_hash);
    f("paybackAmount", payback_amount);
  }
};
struct BroadcastMarketingTransactionArgs {
  static constexpr std::string_view kName = "broadcast_marketing_transaction";
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string campaign;
  std::string ad_type;
  std::string keyword;
  std::string displayed;
  // impression and click have eight bits while their partners below have sixteen, so the limits
  // are 255 and 65535. The number 300 fits impression_value but would wrap to 44 if assigned to
  // impression unchecked.
  std::uint8_t impression = 0;
  std::uint8_t click = 0;
  std::uint16_t impression_value = 0;
  std::uint16_t click_value = 0;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("campaign", campaign);
    f("adType", ad_type);
    f("keyword", keyword);
    f("displayed", displayed);
    f("impression", impression);
    f("click", click);
    f("impressionValue", impression_value);
    f("clickValue", click_value);
    f("txfee", txfee);
  }
};
struct BroadcastTransferTransactionArgs {
  static constexpr std::string_view kName = "broadcast_transfer_transaction";
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string receiver;
  std::string coin;
  std::uint32_t nft_series = 0;
  std::string value;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("receiver", receiver);
    f("coin", coin);
    f("nftSeries", nft_series);
    f("value", value);
    f("txfee", txfee);
  }
};
struct BroadcastVanityAddressTransactionArgs {
  static constexpr std::string_view kName = "broadcast_vanity_address_transaction";
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string vanity_name;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("vanityName", vanity_name);
    f("txfee", txfee);
  }
};
// The broadcast counterpart without broadcast_node, since a burn that is only saved is not sent to
// a node. The shared fields have the same outside names in both, so a form filled for one command
// fits the other.
struct SaveBurnTransactionArgs {
  static constexpr std::string_view kName = "save_burn_transaction";
  std::optional<core::SecretString> wallet_key;
  std::string coin;
  std::uint32_t nft_series = 0;
  std::string value;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("coin", coin);
    f("nftSeries", nft_series);
    f("value", value);
    f("txfee", txfee);
  }
};
// Keeps broadcast_node although the command saves and does not send. Its fields equal those of the
// broadcast version, and both commands hand their arguments whole to the same builder, so dropping
// the node here would give that builder two different shapes.
struct SaveCollateralClaimTransactionArgs {
  static constexpr std::string_view kName = "save_collateral_claim_transaction";
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string contract_hash;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("contractHash", contract_hash);
  }
};
struct SaveCreateNftTransactionArgs {
  static constexpr std::string_view kName = "save_create_nft_transaction";
  std::optional<core::SecretString> wallet_key;
  std::uint8_t series = 0;
  std::uint8_t ownership_type = 0;
  std::string nft_name;
  std::string item_ipfs;
  std::uint32_t count = 0;
  std::string description;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("series", series);
    f("ownershipType", ownership_type);
    f("nftName", nft_name);
    f("itemIpfs", item_ipfs);
    f("count", count);
    f("description", description);
    f("txfee", txfee);
  }
};
struct SaveCreateTokenTransactionArgs {
  static constexpr std::string_view kName = "save_create_token_transaction";
  std::optional<core::SecretString> wallet_key;
  std::string ticker;
  std::string number;
  bool allow_more = false;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("ticker", ticker);
    f("number", number);
    f("allowMore", allow_more);
    f("txfee", txfee);
  }
};
struct SaveDataStorageTransactionArgs {
  static constexpr std::string_view kName = "save_data_storage_transaction";
  std::optional<core::SecretString> wallet_key;
  std::string mode;
  std::string value_type;
  std::string storage_key;
  std::string field_key;
  std::string value;
  std::string previous_hash;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("mode", mode);
    f("valueType", value_type);
    f("storageKey", storage_key);
    f("fieldKey", field_key);
    f("value", value);
    f("previousHash", previous_hash);
    f("txfee", txfee);
  }
};
// One of four save structs that carry a node address; the others are collateral claim, loan
// payment and transfer.
struct SaveIssueTokenTransactionArgs {
  static constexpr std::string_view kName = "save_issue_token_transaction";
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string ticker;
  std::string number;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("ticker", ticker);
    f("number", number);
    f("txfee", txfee);
  }
};
struct SaveLoanPaymentTransactionArgs {
  static constexpr std::string_view kName = "save_loan_payment_transaction";
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string contract_hash;
  std::string payback_amount;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("contractHash", contract_hash);
    f("paybackAmount", payback_amount);
  }
};
// The widths match the broadcast version field by field. If only one of the two were widened, a
// number accepted for saving could be out of range for sending.
struct SaveMarketingTransactionArgs {
  static constexpr std::string_view kName = "save_marketing_transaction";
  std::optional<core::SecretString> wallet_key;
  std::string campaign;
  std::string ad_type;
  std::string keyword;
  std::string displayed;
  std::uint8_t impression = 0;
  std::uint8_t click = 0;
  std::uint16_t impression_value = 0;
  std::uint16_t click_value = 0;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("campaign", campaign);
    f("adType", ad_type);
    f("keyword", keyword);
    f("displayed", displayed);
    f("impression", impression);
    f("click", click);
    f("impressionValue", impression_value);
    f("clickValue", click_value);
    f("txfee", txfee);
  }
};
// Field for field the same as the broadcast transfer; kName is the one difference and keeps the
// two commands apart.
struct SaveTransferTransactionArgs {
  static constexpr std::string_view kName = "save_transfer_transaction";
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string receiver;
  std::string coin;
  std::uint32_t nft_series = 0;
  std::string value;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("receiver", receiver);
    f("coin", coin);
    f("nftSeries", nft_series);
    f("value", value);
    f("txfee", txfee);
  }
};
struct SaveVanityAddressTransactionArgs {
  static constexpr std::string_view kName = "save_vanity_address_transaction";
  std::optional<core::SecretString> wallet_key;
  std::string vanity_name;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("vanityName", vanity_name);
    f("txfee", txfee);
  }
};

}  // namespace brevane::app
