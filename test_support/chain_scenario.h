#pragma once
// One chain as a single wallet sees it, served by a TestNode for every request code the query
// commands send, from fixture bytes made with the project's own record writers.
//
//   TestNode node;
//   const ChainScenario chain = make_chain_scenario(wallet_short_address);
//   serve_chain_scenario(node, chain);    // every code below now has its answer
//   ... run commands against node.address_text() ...
//   node.connections()[i].frame->code     // what the node received, in accept order
//
// The chain holds four transactions of the wallet with one counterparty: a transfer to the
// wallet, a swap between the two, a loan contract in which the counterparty lends to the wallet,
// and a u32 storage value written by the wallet. Every history and lookup answer is built from
// them. Change `replies` before serving to script one code differently.
//
// Answered codes: 1 network info, 2 block height, 4 node time, 17 transaction by id (the
// transfer), 23 balances, 31 token list, 32 NFT list, 35 token details (the wallet is the
// creator, no cap), 36 NFT details (KITTY series 3), 37 loan contracts, 38 registration ("1"), 40
// address vanity (empty: none), 43 registration status ("1"), 44 history page and 46 latest
// transactions (the four transactions, newest first, the transfer with a miner earning), 45 vanity
// owner (empty: free), 47 marketing campaign history, 48 token catalog, 49 collateral status (not
// claimed).
//
// The busy chain (make_busy_chain_scenario) holds 252 distinct transactions of ten kinds for
// the same wallet and counterparty: transfers both ways in the base coin and in the token TOKA,
// the NFT transfer of KITTY series 3 to the wallet, the wallet's own token TOKA (created, then
// issued and burnt), its NFT BADGE series 1 (five items), a vanity registration ("busywallet"),
// swaps, storage values, a loan contract in which the counterparty lends to the wallet with the
// wallet's payments on it, and one the wallet lent to the counterparty (`claimable_loan`: three
// daily payments from thirty days before the chain's clock, none paid, so the wallet may claim
// its collateral). The newest three are in no block yet, the ten before them lie less
// than 20 blocks below the tip and the rest deeper; the 150th is listed twice in a row. Its
// balances are the tally of its mined transactions; its token, NFT, vanity and loan answers name
// its own transactions (the loan's paid and pending totals count its mined and unmined payments),
// and each NFT series has its own details answer (`nft_records`).
//
// Every NFT balance and amount is in atomic units: one indivisible item is 100000000.
//
// The storage chain (make_storage_chain_scenario) is the small chain with, listed before it, the
// wallet's application data under one storage key of its own (kind 100): the bool "active", the
// string "bio" in three chunks ("chunk-one|chunk-two|chunk-three" in chain order, their blocks
// in another order) and the string "title" in three chunks ("alpha-", "beta-", "gamma") whose
// middle chunk a delete record of "title_01" removes. Its wallet holds 2500 coins, enough for a
// storage key of its own (500) and the records under it.
//
// A LiveChain (live_chain.h) serves either chain as a node does, with the answers that depend on
// the request: history pages, signature checks, broadcasts, lookups by id.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "test_node.h"

namespace brevane::app::testing {

// Unix seconds of the scenario's node clock and newest block (Tue 2026-12-15 00:00:00 UTC).
inline constexpr std::uint32_t kChainTime = 1797292800;
inline constexpr std::uint32_t kChainHeight = 1200;
inline constexpr std::string_view kChainCounterparty =
    "89abcdef0123456789abcdef0123456789abcdef.bvtc";

struct ChainTransaction {
  std::string txid;  // 64 lower-case hex digits
  std::uint32_t block = 0;
  core::Bytes bytes;                    // the binary transaction, kind byte first
  std::vector<core::Bytes> earnings{};  // miner earnings of a history entry (miner_earning)
};

// Orders byte strings by a plain loop: GCC 12 at -O3 warns falsely about the library's memcmp
// when it inlines a vector comparison into a map.
struct BytesOrder {
  bool operator()(const core::Bytes& a, const core::Bytes& b) const {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return a[i] < b[i];
    }
    return a.size() < b.size();
  }
};

// One record of a marketing campaign: its advertiser's 22 address bytes, the campaign and the
// 201-byte row of a code 47 answer.
struct CampaignRecord {
  core::Bytes advertiser;
  std::uint64_t campaign = 0;
  core::Bytes row;
};

struct ChainScenario {
  std::string wallet;  // the short address the chain is about
  ChainTransaction transfer;
  ChainTransaction swap;
  ChainTransaction loan_contract;
  ChainTransaction storage;
  std::map<std::uint8_t, core::Bytes> replies;  // payload per request code
  // The wallet's history as a node lists it for code 44: oldest first, an entry of the busy
  // chain twice.
  std::vector<ChainTransaction> history;
  std::uint32_t height = kChainHeight;  // the tip
  // The text answering a loan contract lookup (code 33), by contract txid.
  std::map<std::string, std::string> loan_contracts;
  // The FN-DSA public key of every address whose signatures the chain can check, by the
  // address's 22 bytes: the wallet, the counterparty and the fixture wallets.
  std::map<core::Bytes, core::Bytes, BytesOrder> public_keys;
  // The details answer (code 36) of every NFT series the wallet holds, by name and series.
  std::map<std::pair<std::string, std::uint32_t>, core::Bytes> nft_records;
  // The busy chain's loan that the wallet lent and may claim the collateral of (empty txid in
  // the other chains).
  ChainTransaction claimable_loan;
  // The owner's short address of every registered vanity address, by its stored text.
  std::map<std::string, std::string> vanity_owners;
  // The marketing campaign records the chain holds, oldest first.
  std::vector<CampaignRecord> campaign_records;
};

// The scenario for `wallet` (a short address text). The fixture transactions are signed with the
// test wallet key pair (test_wallet_keys), whatever wallet they name.
ChainScenario make_chain_scenario(std::string_view wallet);
// The busy chain for `wallet`. The wallet's own transactions are signed with its fixture key
// when it is a fixture wallet, the others with the test wallet key pair.
ChainScenario make_busy_chain_scenario(std::string_view wallet);
// The small chain with the wallet's stored application data, as above.
ChainScenario make_storage_chain_scenario(std::string_view wallet);
// The small chain with `transfers` more transfers of the base coin to the wallet listed before
// it (each its own txid, one second apart, deeper than the small chain's own), for measuring a
// long history. They share one signature, which the history listing never checks.
ChainScenario make_transfers_chain_scenario(std::string_view wallet, std::size_t transfers);

// Pieces of a history reply (codes 44 and 46): one 28-byte miner earning, one entry (txid,
// block, length, transaction bytes, earning count, earnings), and the reply of a count followed
// by entries (the count announced as given, whatever the entries hold).
core::Bytes miner_earning(std::uint8_t type, std::string_view asset, std::uint32_t series,
                          std::uint64_t amount);
core::Bytes history_entry(const ChainTransaction& tx,
                          const std::vector<core::Bytes>& earnings = {});
core::Bytes history_reply(std::uint32_t count, const std::vector<core::Bytes>& entries);
// The code 47 answer to a query of `advertiser`'s (22 bytes) `campaign`: the totals over all its
// records, then up to `limit` rows after the first `skip`.
core::Bytes campaign_history(const ChainScenario& chain, core::ByteView advertiser,
                             std::uint64_t campaign, std::uint32_t skip, std::uint32_t limit);
// The network information answer (code 1) with the tip at `height`.
core::Bytes network_info(std::uint32_t height);

// Makes the node answer every code of `scenario.replies` on connections without a pushed script.
void serve_chain_scenario(TestNode& node, const ChainScenario& scenario);

}  // namespace brevane::app::testing
