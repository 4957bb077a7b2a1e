/*
 * Carries the caller's input for each node query from the bridge to its handler. Every struct
 * holds the node to ask, followed by whatever that query needs, and offers each member by
 * reference under its camelCase wire name. Texts are stored as received: trimming, blank checks
 * and format checks happen in the handlers, and numbers start at 0 when no value is written.
 */
#pragma once
// The arguments of the node query commands, in reading order: each struct names its row of the
// command table (`kName`) and lists its arguments once in `for_each_field`.
#include <cstdint>
#include <string>
#include <string_view>

namespace brevane::app {

struct ActiveLoanContractsArgs {
  static constexpr std::string_view kName = "active_loan_contracts";
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct CheckVanityAddressAvailabilityArgs {
  static constexpr std::string_view kName = "check_vanity_address_availability";
  std::string broadcast_node;
  // Only the name is given; the handler completes it with the active wallet's address, so the same
  // input can mean different vanity addresses for different wallets.
  std::string vanity_name;
  void for_each_field(auto&& f) {
    f("broadcastNode", broadcast_node);
    f("vanityName", vanity_name);
  }
};
struct ClaimableCollateralContractsArgs {
  static constexpr std::string_view kName = "claimable_collateral_contracts";
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct CollateralStatusArgs {
  static constexpr std::string_view kName = "collateral_status";
  std::string broadcast_node;
  // After trimming, the handler accepts exactly 64 hex digits; a 0x prefix would make the text
  // fail.
  std::string contract_hash;
  void for_each_field(auto&& f) {
    f("broadcastNode", broadcast_node);
    f("contractHash", contract_hash);
  }
};
struct CurrentBlockHeightArgs {
  static constexpr std::string_view kName = "current_block_height";
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct IssueTokenDetailsArgs {
  static constexpr std::string_view kName = "issue_token_details";
  std::string broadcast_node;
  // Handed on untrimmed and unchecked by the command's handler, together with the node.
  std::string ticker;
  void for_each_field(auto&& f) {
    f("broadcastNode", broadcast_node);
    f("ticker", ticker);
  }
};
struct LatestAddressTransactionsArgs {
  static constexpr std::string_view kName = "latest_address_transactions";
  std::string broadcast_node;
  // Goes both into the request and to the decoder of its reply. The handler sets no minimum of its
  // own, so the initial 0 is passed on as it stands.
  std::uint32_t limit = 0;
  void for_each_field(auto&& f) {
    f("broadcastNode", broadcast_node);
    f("limit", limit);
  }
};
struct LoanContractsArgs {
  static constexpr std::string_view kName = "loan_contracts";
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct LookupAddressVanityArgs {
  static constexpr std::string_view kName = "lookup_address_vanity";
  std::string broadcast_node;
  // A blank address is refused before the node is asked; the address also decides which suffix the
  // answer must carry.
  std::string address;
  void for_each_field(auto&& f) {
    f("broadcastNode", broadcast_node);
    f("address", address);
  }
};
struct MarketingCampaignHistoryArgs {
  static constexpr std::string_view kName = "marketing_campaign_history";
  std::string broadcast_node;
  std::string advertiser;
  // Text rather than a number, so that leading zeros survive: "007" is sent as "007". The handler
  // accepts only ASCII digits.
  std::string campaign;
  // The offset and the limit are written in decimal at the end of the request text, in this order.
  std::uint32_t skip = 0;
  std::uint32_t limit = 0;
  void for_each_field(auto&& f) {
    f("broadcastNode", broadcast_node);
    f("advertiser", advertiser);
    f("campaign", campaign);
    f("skip", skip);
    f("limit", limit);
  }
};
struct NetworkInfoArgs {
  static constexpr std::string_view kName = "network_info";
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct NftDetailsArgs {
  static constexpr std::string_view kName = "nft_details";
  std::string broadcast_node;
  // Must hold more than white space; the handler trims it before combining it with the series.
  std::string nft_name;
  std::uint32_t series = 0;
  void for_each_field(auto&& f) {
    f("broadcastNode", broadcast_node);
    f("nftName", nft_name);
    f("series", series);
  }
};
struct NftListArgs {
  static constexpr std::string_view kName = "nft_list";
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct PagedAddressHistoryArgs {
  static constexpr std::string_view kName = "paged_address_history";
  std::string broadcast_node;
  // Rows to pass over; it enters the request only, whereas the limit is also given to the decoder.
  std::uint32_t skip = 0;
  std::uint32_t limit = 0;
  void for_each_field(auto&& f) {
    f("broadcastNode", broadcast_node);
    f("skip", skip);
    f("limit", limit);
  }
};
struct TestBroadcastNodeTimeArgs {
  static constexpr std::string_view kName = "test_broadcast_node_time";
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct TokenCatalogArgs {
  static constexpr std::string_view kName = "token_catalog";
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct TokenListArgs {
  static constexpr std::string_view kName = "token_list";
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct TransactionByTxidArgs {
  static constexpr std::string_view kName = "transaction_by_txid";
  std::string broadcast_node;
  // After trimming it must be hex for exactly 32 bytes, so 64 digits pass and 62 digits, which
  // make 31 bytes, are refused.
  std::string txid;
  void for_each_field(auto&& f) {
    f("broadcastNode", broadcast_node);
    f("txid", txid);
  }
};

}  // namespace brevane::app
