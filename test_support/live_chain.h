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
// - 8 broadcast: a transaction of a known kind that decodes is accepted ("accepted"): the tip
//   advances one block, the transaction is mined in it and comes last in the history (so first in
//   the latest transactions), and codes 1, 2 and 17 answer the new state. One that does not
//   decode gets "error: invalid transaction", one already on the chain "error: transaction
//   already known".
//   A collateral claim (kind 9) marks the loan contract it names claimed.
// - 17 transaction by id, 33 loan contract by hash, 36 NFT details by name and series, 45 vanity
//   owner, 49 collateral status: looked up in the chain ("error: transaction not found", "error:
//   loan contract not found", "error: NFT not found", empty for a free name; a contract is
//   claimed, 1, once a claim naming it was accepted, else 0).
//
// The node keeps a share of the chain's state: either may be destroyed first.
#include <cstdint>
#include <memory>
#include <vector>

#include "chain_scenario.h"
#include "test_node.h"

namespace brevane::app::testing {

class LiveChain {
 public:
  explicit LiveChain(ChainScenario scenario);

  void serve(TestNode& node) const;

  std::uint32_t height() const;
  // The history as code 44 lists it, accepted broadcasts included.
  std::vector<ChainTransaction> history() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace brevane::app::testing
