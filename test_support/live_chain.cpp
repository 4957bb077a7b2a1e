#include "live_chain.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "blocks/all_kinds.h"
#include "blocks/compact_json.h"
#include "blocks/record_binary.h"
#include "common/hex.h"
#include "common/little_endian.h"
#include "common/utf8.h"
#include "wallets/signature.h"
#include "wallets/wallet_bytes.h"

namespace brevane::app::testing {
namespace {

using core::Bytes;
using core::ByteView;

Bytes text_bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

Bytes u32_bytes(std::uint32_t value) {
  Bytes out;
  core::append_le(out, value);
  return out;
}

std::uint32_t u32_at(ByteView bytes, std::size_t at) {
  if (bytes.size() < at + 4) return 0;
  return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
         std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

// The transaction hash of a signed record: the hash of its unsigned record.
template <class S>
struct HashOfRecord {
  const S& record;
  std::optional<std::string> hash;
  template <class U>
  bool operator()(const core::NestedField<S, U>& field) {
    if constexpr (requires(const U& u) { core::transaction_hash(u); }) {
      hash = core::transaction_hash(record.*field.member);
    }
    return true;
  }
  bool operator()(const auto&) { return true; }
};

// The txid of a binary transaction, or nothing when it does not decode.
std::optional<std::string> txid_of(ByteView bytes) {
  if (bytes.empty()) return std::nullopt;
  const auto kind = core::transaction_kind_from_byte(bytes[0]);
  if (!kind) return std::nullopt;
  return core::with_signed_record_type(
      *kind, [&]<class S>(std::type_identity<S>) -> std::optional<std::string> {
        const auto record = core::from_bytes<S>(bytes.subspan(1));
        if (!record) return std::nullopt;
        HashOfRecord<S> finder{*record, {}};
        core::all_fields<S>(finder);
        return finder.hash;
      });
}

}  // namespace

struct LiveChain::State {
  std::mutex mutex;
  ChainScenario chain;
  std::set<std::string> claimed;  // the loan contracts a broadcast collateral claim named

  Bytes page(ByteView request) {
    const std::uint32_t skip = u32_at(request, 22);
    const std::uint32_t limit = u32_at(request, 26);
    std::lock_guard lock(mutex);
    const auto& history = chain.history;
    std::vector<Bytes> entries;
    for (std::size_t i = skip; i < history.size() && entries.size() < limit; ++i) {
      entries.push_back(history_entry(history[i]));
    }
    return history_reply(std::uint32_t(entries.size()), entries);
  }

  Bytes latest(ByteView request) {
    const std::uint32_t limit = u32_at(request, 22);
    std::lock_guard lock(mutex);
    std::vector<Bytes> entries;
    for (auto it = chain.history.rbegin(); it != chain.history.rend() && entries.size() < limit;
         ++it) {
      entries.push_back(history_entry(*it));
    }
    return history_reply(std::uint32_t(entries.size()), entries);
  }

  Bytes verify(ByteView request) {
    if (request.size() < 2) return text_bytes("invalid");
    const std::size_t length = request[0] | std::size_t(request[1]) << 8;
    if (request.size() != 2 + length + 22 + 666) return text_bytes("invalid");
    const std::string message(request.begin() + 2, request.begin() + 2 + long(length));
    const Bytes signer(request.begin() + 2 + long(length), request.begin() + 2 + long(length) + 22);
    const ByteView signature = request.subspan(2 + length + 22);
    Bytes key;
    {
      std::lock_guard lock(mutex);
      const auto found = chain.public_keys.find(signer);
      if (found == chain.public_keys.end()) return text_bytes("invalid");
      key = found->second;
    }
    return text_bytes(core::verify_message(message, signature, key) ? "valid" : "invalid");
  }

  Bytes registration(ByteView request) {
    if (request.size() >= 22 + 897) {
      std::lock_guard lock(mutex);
      chain.public_keys[Bytes(request.begin(), request.begin() + 22)] =
          Bytes(request.begin() + 22, request.begin() + 22 + 897);
    }
    return chain.replies.at(38);
  }

  Bytes broadcast(ByteView request) {
    const auto txid = txid_of(request);
    if (!txid) return text_bytes("error: invalid transaction");
    std::lock_guard lock(mutex);
    if (std::ranges::any_of(chain.history, [&](const auto& tx) { return tx.txid == *txid; })) {
      return text_bytes("error: transaction already known");
    }
    ++chain.height;
    chain.history.push_back({*txid, chain.height, Bytes(request.begin(), request.end())});
    if (request[0] == 9) {
      // A collateral claim: the contract it names (as id bytes or as text) is claimed from now on.
      const std::string_view body(reinterpret_cast<const char*>(request.data()), request.size());
      for (const auto& [contract, text] : chain.loan_contracts) {
        const Bytes id = core::hex_decode(contract).value_or(Bytes{});
        const std::string_view raw(reinterpret_cast<const char*>(id.data()), id.size());
        if (body.find(contract) != std::string_view::npos ||
            (!raw.empty() && body.find(raw) != std::string_view::npos)) {
          claimed.insert(contract);
        }
      }
    }
    return text_bytes("accepted");
  }

  Bytes nft(ByteView request) {
    if (request.size() != 19) return text_bytes("error: invalid NFT request");
    const std::string name(
        core::trim_unicode(std::string_view(reinterpret_cast<const char*>(request.data()), 15)));
    const std::uint32_t series = u32_at(request, 15);
    std::lock_guard lock(mutex);
    const auto found = chain.nft_records.find({name, series});
    return found == chain.nft_records.end() ? text_bytes("error: NFT not found") : found->second;
  }

  Bytes collateral(ByteView request) {
    std::lock_guard lock(mutex);
    return Bytes{std::uint8_t(claimed.contains(core::hex_encode(request)) ? 1 : 0)};
  }

  Bytes lookup(ByteView request) {
    const std::string txid = core::hex_encode(request);
    std::lock_guard lock(mutex);
    for (const auto& tx : chain.history) {
      if (tx.txid != txid) continue;
      Bytes out = u32_bytes(tx.block);
      out.insert(out.end(), tx.bytes.begin(), tx.bytes.end());
      return out;
    }
    return text_bytes("error: transaction not found");
  }

  Bytes loan_contract(ByteView request) {
    std::lock_guard lock(mutex);
    const auto found = chain.loan_contracts.find(core::hex_encode(request));
    if (found == chain.loan_contracts.end()) return text_bytes("error: loan contract not found");
    return text_bytes(found->second);
  }

  Bytes vanity_owner(ByteView request) {
    const auto name = core::vanity_address_to_text(request);
    std::lock_guard lock(mutex);
    if (!name) return {};
    const auto found = chain.vanity_owners.find(*name);
    return found == chain.vanity_owners.end() ? Bytes{} : text_bytes(found->second);
  }

  Bytes info() {
    std::lock_guard lock(mutex);
    return network_info(chain.height);
  }

  Bytes tip() {
    std::lock_guard lock(mutex);
    return u32_bytes(chain.height);
  }
};

LiveChain::LiveChain(ChainScenario scenario) : state_(std::make_shared<State>()) {
  state_->chain = std::move(scenario);
}

void LiveChain::serve(TestNode& node) const {
  serve_chain_scenario(node, state_->chain);
  const std::shared_ptr<State> state = state_;
  auto live = [&](std::uint8_t code, Bytes (State::*answer)(ByteView)) {
    node.answer_code_with(code, [state, answer](const ReceivedFrame& frame) {
      return ((*state).*answer)(frame.payload);
    });
  };
  live(8, &State::broadcast);
  live(17, &State::lookup);
  live(25, &State::verify);
  live(33, &State::loan_contract);
  live(36, &State::nft);
  live(38, &State::registration);
  live(44, &State::page);
  live(45, &State::vanity_owner);
  live(46, &State::latest);
  live(49, &State::collateral);
  node.answer_code_with(1, [state](const ReceivedFrame&) { return state->info(); });
  node.answer_code_with(2, [state](const ReceivedFrame&) { return state->tip(); });
}

std::uint32_t LiveChain::height() const {
  std::lock_guard lock(state_->mutex);
  return state_->chain.height;
}

std::vector<ChainTransaction> LiveChain::history() const {
  std::lock_guard lock(state_->mutex);
  return state_->chain.history;
}

}  // namespace brevane::app::testing
