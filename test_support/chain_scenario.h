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
// Answered codes: 1 network info, 2 block height, 4 node time, 8 broadcast (accepted), 17
// transaction by id (the transfer), 23 balances, 31 token list, 32 NFT list, 35 token details
// (the wallet is the creator, no cap), 36 NFT details, 37 loan contracts, 38 registration ("1"),
// 40 address vanity (empty: none), 43 registration status ("1"), 44 history page and 46 latest
// transactions (the four transactions, newest first, the transfer with a miner earning), 45
// vanity owner (empty: free), 47 marketing campaign history, 48 token catalog, 49 collateral
// status (not claimed).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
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
  core::Bytes bytes;  // the binary transaction, kind byte first
};

struct ChainScenario {
  std::string wallet;  // the short address the chain is about
  ChainTransaction transfer;
  ChainTransaction swap;
  ChainTransaction loan_contract;
  ChainTransaction storage;
  std::map<std::uint8_t, core::Bytes> replies;  // payload per request code
};

// The scenario for `wallet` (a short address text). The fixture transactions are signed with the
// test wallet key pair (test_wallet_keys), whatever wallet they name.
ChainScenario make_chain_scenario(std::string_view wallet);

// Pieces of a history reply (codes 44 and 46): one 28-byte miner earning, one entry (txid,
// block, length, transaction bytes, earning count, earnings), and the reply of a count followed
// by entries (the count announced as given, whatever the entries hold).
core::Bytes miner_earning(std::uint8_t type, std::string_view asset, std::uint32_t series,
                          std::uint64_t amount);
core::Bytes history_entry(const ChainTransaction& tx,
                          const std::vector<core::Bytes>& earnings = {});
core::Bytes history_reply(std::uint32_t count, const std::vector<core::Bytes>& entries);

// Makes the node answer every code of `scenario.replies` on connections without a pushed script.
void serve_chain_scenario(TestNode& node, const ChainScenario& scenario);

}  // namespace brevane::app::testing
