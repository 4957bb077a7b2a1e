#pragma once
// A chain scenario served as a node serves it, with the answers that depend on the request:
//
//   LiveChain chain(make_busy_chain_scenario(wallet));
//   TestNode node;
//   chain.serve(node);    // every code of the scenario, and the live ones below
//
// - 44 history page: the history oldest first, as the node lists it; `skip` entries are passed
//   over from the oldest end, then up to `limit` follow (a limit of 0: none). A wallet that asks
//   with skip = the transactions it holds so gets only the newer ones; a listing that names one
//   transaction twice gives it one entry too many, as a node's does.
// - 46 latest transactions: the newest `limit` entries, newest first.
// - 25 signature check: "valid" when the signature verifies over the message's bytes under the
//   public key the chain knows for the signer (the scenario's keys and every key registered by
//   code 38 since), else "invalid".
// - 8 broadcast: a transaction of a known kind that decodes is checked as a node checks it, then
//   accepted ("accepted"): the tip advances one block, the transaction is mined in it and comes
//   last in the history (so first in the latest transactions), and codes 1, 2 and 17 answer the
//   new state. Refused, in this order: one that does not decode ("error: invalid transaction"),
//   one already on the chain ("error: transaction already known"), one whose signatures do not
//   all verify over its hash under the keys the chain knows for its signers, as code 25 checks
//   them ("error: invalid signature"), a collateral claim paying less than the chain's fixed fee
//   ("error: fee too low"), and one whose signers spend more of an asset (amount, tip and fee
//   summed, each signer on its own) than the balances of code 23, which the node answers alike
//   for every wallet ("error: insufficient balance"). A loan payment spends in its contract's
//   coin when the chain knows the contract.
//   A collateral claim (kind 9) marks the loan contract it names claimed.
// - 47 marketing campaign history: the advertiser's campaign asked for, its totals over all its
//   records and up to `limit` of them after the first `skip`, oldest first.
// - 17 transaction by id, 33 loan contract by hash, 36 NFT details by name and series, 45 vanity
//   owner, 49 collateral status: looked up in the chain ("error: transaction not found", "error:
//   loan contract not found", "error: NFT not found", empty for a free name; a contract is
//   claimed, 1, once a claim naming it was accepted, else 0).
//
// The node keeps a share of the chain's state: either may be destroyed first.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chain_scenario.h"
#include "test_node.h"

namespace brevane::app::testing {

// What one signer of a broadcast takes from its balance of an asset.
struct BroadcastSpend {
  std::string signer;  // short address text
  std::string asset;   // trimmed ticker or NFT name
  std::uint32_t series = 0;
  std::uint64_t amount = 0;
};

// A broadcast as the node reads it.
struct DecodedBroadcast {
  std::string txid;
  // The unsigned record's fields as decoded (`txtype` first, texts with their padding), then
  // `txid`.
  nlohmann::ordered_json fields;
  std::vector<std::pair<std::string, std::string>> signatures;  // signer, signature hex
  std::vector<BroadcastSpend> spends;
  std::string contract;  // the contract a loan payment or claim names, else empty
};

// The binary transaction (kind byte first) of a hashed kind, decoded; nothing when it does not
// decode. `payment_coin` is the coin a loan payment pays back in, when known.
std::optional<DecodedBroadcast> decode_broadcast(core::ByteView bytes,
                                                 std::string_view payment_coin = {});

class LiveChain {
 public:
  explicit LiveChain(ChainScenario scenario);

  void serve(TestNode& node) const;

  std::uint32_t height() const;
  // The history as code 44 lists it, accepted broadcasts included.
  std::vector<ChainTransaction> history() const;
  // The node's last answer to a broadcast of these bytes, or empty when none came.
  std::string broadcast_answer(core::ByteView payload) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace brevane::app::testing
