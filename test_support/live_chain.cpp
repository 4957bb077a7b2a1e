/*
 * Plays a node whose answers follow from a chain that changes: a request frame reaches a State
 * handler, which reads or alters the scenario under one mutex and returns the payload. A broadcast
 * is decoded into its txid, signatures and spends, then checked against the history, the known
 * keys and the balance reply. Once accepted it joins the history in a block of its own, so later
 * pages, lookups and the tip show it. The installed handlers share ownership of the State, which
 * therefore outlives the LiveChain object if the node does.
 */
#include "live_chain.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "blocks/all_kinds.h"
#include "blocks/compact_json.h"
#include "blocks/fee_rules.h"
#include "blocks/record_binary.h"
#include "blocks/record_json.h"
#include "common/hex.h"
#include "common/little_endian.h"
#include "common/utf8.h"
#include "wallets/signature.h"
#include "wallets/wallet_bytes.h"

namespace brevane::app::testing {
namespace {

using core::Bytes;
using core::ByteView;
using Json = nlohmann::ordered_json;

Bytes chain_text_bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

Bytes chain_u32_bytes(std::uint32_t value) {
  Bytes out;
  core::append_le(out, value);
  return out;
}

// Reads little-endian, so 2C 01 00 00 is 300. A request too short for the field gives 0 instead of
// a read past its end, which turns a missing limit into an empty page.
std::uint32_t u32_at(ByteView bytes, std::size_t at) {
  if (bytes.size() < at + 4) return 0;
  return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
         std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

// The signer of a record's (first) signature and of the second one of the two-party kinds.
template <class U>
std::string first_signer(const U& u) {
  // The members are tried in this order at compile time: a record type with several of them takes
  // the first match, and one with none gives an empty text.
  if constexpr (requires { u.sender1; }) {
    return u.sender1;
  } else if constexpr (requires { u.lender; }) {
    return u.lender;
  } else if constexpr (requires { u.sender; }) {
    return u.sender;
  } else if constexpr (requires { u.creator; }) {
    return u.creator;
  } else if constexpr (requires { u.advertiser; }) {
    return u.advertiser;
  } else if constexpr (requires { u.address; }) {
    return u.address;
  } else {
    return {};
  }
}

// Gives an empty text for a record with neither member; decode_broadcast asks for it only where a
// record carries signature1.
template <class U>
std::string second_signer(const U& u) {
  if constexpr (requires { u.sender2; }) {
    return u.sender2;
  } else if constexpr (requires { u.borrower; }) {
    return u.borrower;
  } else {
    return {};
  }
}

// Has to equal the trimmed asset text of a balance row, because balances_cover looks the fees up
// under it.
constexpr std::string_view kBaseCoin = "BVTC";

// What a transaction takes from its signers' balances, by asset: amounts and tips in the asset
// moved, fees in the base coin. A loan payment pays back in the coin of its contract
// (`payment_coin`).
template <class U>
std::vector<BroadcastSpend> spends_of(const U& u, std::string_view payment_coin) {
  // Trims the padding of the record's text field, so that the asset compares equal to the trimmed
  // one balances_cover reads from the balance rows.
  const auto coin = [](std::string_view text) { return std::string(core::trim_unicode(text)); };
  std::vector<BroadcastSpend> out;
  if constexpr (std::is_same_v<U, core::UnsignedTransferTransaction>) {
    out.push_back({u.sender, coin(u.coin), u.nft_series, u.value});
  } else if constexpr (std::is_same_v<U, core::UnsignedBurnTransaction>) {
    out.push_back({u.address, coin(u.coin), u.nft_series, u.value});
  } else if constexpr (std::is_same_v<U, core::UnsignedSwapTransaction>) {
    // Both parties pay here, each with a fee of its own. The entries stay separate and are summed
    // later: with ticker1 the base coin, series 0, value1 100, tip1 5 and txfee1 2, sender1 needs
    // 107.
    out.push_back({u.sender1, coin(u.ticker1), u.nft_series1, u.value1});
    out.push_back({u.sender1, coin(u.ticker1), u.nft_series1, u.tip1});
    out.push_back({u.sender1, std::string(kBaseCoin), 0, u.txfee1});
    out.push_back({u.sender2, coin(u.ticker2), u.nft_series2, u.value2});
    out.push_back({u.sender2, coin(u.ticker2), u.nft_series2, u.tip2});
    out.push_back({u.sender2, std::string(kBaseCoin), 0, u.txfee2});
  } else if constexpr (std::is_same_v<U, core::UnsignedLoanContractTransaction>) {
    // The lender must hold the loaned amount and the borrower the collateral. Where the record has
    // a txfee, the rule below charges it to the lender, whom first_signer picks.
    out.push_back({u.lender, coin(u.loan_coin), 0, u.loan_amount});
    out.push_back({u.borrower, coin(u.collateral), 0, u.collateral_amount});
  } else if constexpr (std::is_same_v<U, core::UnsignedContractPaymentTransaction>) {
    // Without a known contract there is no coin to count the payback and tip in, so only the fee
    // is taken into account.
    if (!payment_coin.empty()) {
      out.push_back({u.address, std::string(payment_coin), 0, u.payback_amount});
      out.push_back({u.address, std::string(payment_coin), 0, u.tip});
    }
  }
  // Covers the kinds with a single fee; the swap's txfee1 and txfee2 were added above.
  if constexpr (requires { u.txfee; }) {
    out.push_back({first_signer(u), std::string(kBaseCoin), 0, u.txfee});
  }
  return out;
}

// The flat JSON of a record's fields, padded texts as they are.
template <class U>
void add_fields(Json& out, const U& u) {
  const auto value = core::record_to_value(u, core::WideValue::kNumberElseText);
  // A record that cannot be turned into a value adds no members; decode_broadcast still sets the
  // txid afterwards.
  if (!value) return;
  for (const auto& [key, member] : value->items()) out[key] = member;
}

}  // namespace

// The first byte selects the signed record type and the rest is parsed as that type. Among its
// fields, the nested one that transaction_hash accepts is the unsigned part, from which txid, JSON
// fields, signers and spends are taken. Empty input, an unknown kind or an unparsable record gives
// nullopt. Nothing is verified here: that is left to the caller.
std::optional<DecodedBroadcast> decode_broadcast(ByteView bytes, std::string_view payment_coin) {
  if (bytes.empty()) return std::nullopt;
  const auto kind = core::transaction_kind_from_byte(bytes[0]);
  if (!kind) return std::nullopt;
  return core::with_signed_record_type(
      *kind, [&]<class S>(std::type_identity<S>) -> std::optional<DecodedBroadcast> {
        const auto record = core::from_bytes<S>(bytes.subspan(1));
        if (!record) return std::nullopt;
        std::optional<DecodedBroadcast> out;
        core::all_fields<S>([&]<class F>(const F& field) {
          if constexpr (core::IsNestedField<F>::value) {
            const auto& u = (*record).*field.member;
            if constexpr (requires { core::transaction_hash(u); }) {
              DecodedBroadcast decoded;
              decoded.txid = core::transaction_hash(u);
              decoded.fields = Json::object();
              add_fields(decoded.fields, u);
              decoded.fields["txid"] = decoded.txid;
              if constexpr (requires { record->signature; }) {
                decoded.signatures.push_back({first_signer(u), record->signature});
              }
              // The order pairs each signature with its signer: sender1 or the lender with the
              // first, sender2 or the borrower with the second.
              if constexpr (requires { record->signature1; }) {
                decoded.signatures.push_back({first_signer(u), record->signature1});
                decoded.signatures.push_back({second_signer(u), record->signature2});
              }
              // Kept for payment_coin, which finds the loan contract of a payment by it.
              if constexpr (requires { u.contract_hash; }) decoded.contract = u.contract_hash;
              decoded.spends = spends_of(u, payment_coin);
              out = std::move(decoded);
            }
          }
          return true;
        });
        return out;
      });
}

namespace {

// The value of `key` in a contract's key=value lines, or empty.
std::string contract_value(std::string_view text, std::string_view key) {
  // The leading newline ties the key to the start of a line, so "loaned" does not match inside
  // "coin_loaned="; the text gets one too, so that its first line can match.
  const std::string opening = "\n" + std::string(key) + "=";
  const std::string padded = "\n" + std::string(text);
  const auto at = padded.find(opening);
  if (at == std::string::npos) return {};
  const auto from = at + opening.size();
  // For "coin_loaned=BVTC" followed by another line, the value starts at 13 and the newline is at
  // 17, giving 4 characters. On a last line without a newline, find returns npos and substr stops
  // at the end of the text.
  return padded.substr(from, padded.find('\n', from) - from);
}

}  // namespace

// The mutex guards the members below it. Handlers lock it themselves, while helpers described as
// held under the lock must not, since std::mutex cannot be locked twice by one thread.
struct LiveChain::State {
  std::mutex mutex;
  ChainScenario chain;
  std::set<std::string> claimed;  // the loan contracts a broadcast collateral claim named
  // Keyed by the whole request, so sending the same bytes again replaces the answer: after a
  // repeat of an accepted transaction it is the "already known" error.
  std::map<Bytes, std::string, BytesOrder> answers;  // the last answer to each broadcast

  // The skip and limit follow 22 address bytes, which are not looked at because the chain has one
  // history. With 120 entries, skip 100 and limit 50 return entries 100 to 119, oldest first; a
  // skip past the end returns none.
  Bytes page(ByteView request) {
    const std::uint32_t skip = u32_at(request, 22);
    const std::uint32_t limit = u32_at(request, 26);
    std::lock_guard lock(mutex);
    const auto& history = chain.history;
    std::vector<Bytes> entries;
    for (std::size_t i = skip; i < history.size() && entries.size() < limit; ++i) {
      entries.push_back(history_entry(history[i]));
    }
    // Announces the number of entries sent, not the length of the whole history.
    return history_reply(std::uint32_t(entries.size()), entries);
  }

  // Walks the history from its end, so the newest entry comes first; there is no skip, and the
  // limit directly follows the address.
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
    if (request.size() < 2) return chain_text_bytes("invalid");
    const std::size_t length = request[0] | std::size_t(request[1]) << 8;
    // Length prefix, message, address and signature must fill the request exactly: a 5-byte
    // message needs 2 + 5 + 22 + 666 = 695 bytes.
    if (request.size() != 2 + length + 22 + 666) return chain_text_bytes("invalid");
    const std::string message(request.begin() + 2, request.begin() + 2 + long(length));
    const Bytes signer(request.begin() + 2 + long(length), request.begin() + 2 + long(length) + 22);
    const ByteView signature = request.subspan(2 + length + 22);
    Bytes key;
    {
      // The key is copied out under the lock, so that the signature check itself runs without
      // holding up other requests.
      std::lock_guard lock(mutex);
      const auto found = chain.public_keys.find(signer);
      if (found == chain.public_keys.end()) return chain_text_bytes("invalid");
      key = found->second;
    }
    return chain_text_bytes(core::verify_message(message, signature, key) ? "valid" : "invalid");
  }

  Bytes registration(ByteView request) {
    // Remembers the 897-byte key behind the 22-byte address, replacing an earlier one, so that
    // later signature checks and broadcasts of that address can succeed. A shorter request stores
    // nothing but gets the same answer.
    if (request.size() >= 22 + 897) {
      std::lock_guard lock(mutex);
      chain.public_keys[Bytes(request.begin(), request.begin() + 22)] =
          Bytes(request.begin() + 22, request.begin() + 22 + 897);
    }
    // The scenario must hold a reply for code 38, as at() throws without one.
    return chain.replies.at(38);
  }

  // The coin a loan payment pays back in: its contract's loaned coin, when the chain knows the
  // contract (held under the lock).
  std::string payment_coin(ByteView request) {
    if (request.empty() || request[0] != 8) return {};
    // Decoded with no coin just to learn the contract; broadcast_answer decodes again once the
    // coin is known.
    const auto payment = decode_broadcast(request, {});
    if (!payment) return {};
    // Lower case, to match the contract ids that the map is keyed by.
    const auto found = chain.loan_contracts.find(core::ascii_lower(payment->contract));
    return found == chain.loan_contracts.end() ? std::string()
                                               : contract_value(found->second, "coin_loaned");
  }

  // Every signature verifies over the transaction hash under the key the chain knows for its
  // signer (held under the lock).
  bool signatures_verify(const DecodedBroadcast& decoded) const {
    for (const auto& [signer, signature] : decoded.signatures) {
      const auto address = core::short_address_from_text(signer);
      const auto bytes = core::hex_decode(signature);
      if (!address || !bytes) return false;
      const auto key = chain.public_keys.find(*address);
      if (key == chain.public_keys.end()) return false;
      // The signed message is the txid as text, not the bytes it stands for. In a two-party kind
      // one failing signature refuses the whole transaction.
      if (!core::verify_message(decoded.txid, *bytes, key->second)) return false;
    }
    return true;
  }

  // The node answers every wallet's balances alike (code 23): each signer's spends, summed by
  // asset, must fit in them (held under the lock).
  bool balances_cover(const std::vector<BroadcastSpend>& spends) const {
    std::map<std::pair<std::string, std::uint32_t>, std::uint64_t> held;
    const auto found = chain.replies.find(23);
    // A scenario without a balance reply sets no limit on spending.
    if (found == chain.replies.end()) return true;
    const Bytes& rows = found->second;
    // A row is 27 bytes: 15 of asset name, 4 of series and 8 of balance. A trailing partial row is
    // ignored, and a repeated asset and series keeps the last balance.
    for (std::size_t at = 0; at + 27 <= rows.size(); at += 27) {
      const std::string asset(core::trim_unicode(
          std::string_view(reinterpret_cast<const char*>(rows.data() + at), 15)));
      std::uint64_t balance = 0;
      // Goes from the highest byte down because the number is little-endian: 00 E1 F5 05 and four
      // zero bytes make 100000000.
      for (int i = 7; i >= 0; --i) balance = balance << 8 | rows[at + 19 + std::size_t(i)];
      held[{asset, u32_at(rows, at + 15)}] = balance;
    }
    // Summing per signer, asset and series first catches spends that fit one by one but not
    // together, such as an amount and a fee in the same coin.
    std::map<std::tuple<std::string, std::string, std::uint32_t>, std::uint64_t> spent;
    for (const auto& spend : spends) {
      auto& total = spent[{spend.signer, spend.asset, spend.series}];
      // Tested before adding, since a wrapped sum would come out small and seem to fit.
      if (spend.amount > UINT64_MAX - total) return false;
      total += spend.amount;
    }
    for (const auto& [key, total] : spent) {
      const auto& [signer, asset, series] = key;
      const auto balance = held.find({asset, series});
      // An asset without a row counts as a balance of 0, so only a zero spend of it passes.
      if (total > (balance == held.end() ? 0 : balance->second)) return false;
    }
    return true;
  }

  Bytes broadcast(ByteView request) {
    // Held from the checks to the recorded answer, so two equal broadcasts cannot both be
    // accepted.
    std::lock_guard lock(mutex);
    const Bytes answer = broadcast_answer(request);
    answers[Bytes(request.begin(), request.end())] = std::string(answer.begin(), answer.end());
    return answer;
  }

  // Held under the lock.
  Bytes broadcast_answer(ByteView request) {
    // The order of the checks decides which error a transaction with several problems gets: a
    // known one is reported as known before its signatures or balances are looked at.
    const auto decoded = decode_broadcast(request, payment_coin(request));
    if (!decoded) return chain_text_bytes("error: invalid transaction");
    const std::string* txid = &decoded->txid;
    if (std::ranges::any_of(chain.history, [&](const auto& tx) { return tx.txid == *txid; })) {
      return chain_text_bytes("error: transaction already known");
    }
    if (!signatures_verify(*decoded)) return chain_text_bytes("error: invalid signature");
    if (request[0] == 9 &&
        decoded->fields.value("txfee", std::uint64_t{0}) < core::kCollateralClaimFee) {
      return chain_text_bytes("error: fee too low");
    }
    // No handler changes the balance reply, so each transaction is measured on its own against the
    // same balances.
    if (!balances_cover(decoded->spends)) return chain_text_bytes("error: insufficient balance");
    // Raised before the entry is added, so the transaction lies in the new tip: at height 1200 it
    // goes into block 1201. Refused broadcasts return earlier and leave the tip alone.
    ++chain.height;
    chain.history.push_back({*txid, chain.height, Bytes(request.begin(), request.end())});
    if (request[0] == 9) {
      // A collateral claim: the contract it names (as id bytes or as text) is claimed from now on.
      const std::string_view body(reinterpret_cast<const char*>(request.data()), request.size());
      for (const auto& [contract, text] : chain.loan_contracts) {
        // A contract id that is not hex becomes empty bytes. The emptiness test below is needed
        // because an empty text is found in every body.
        const Bytes id = core::hex_decode(contract).value_or(Bytes{});
        const std::string_view raw(reinterpret_cast<const char*>(id.data()), id.size());
        if (body.find(contract) != std::string_view::npos ||
            (!raw.empty() && body.find(raw) != std::string_view::npos)) {
          claimed.insert(contract);
        }
      }
    }
    return chain_text_bytes("accepted");
  }

  Bytes nft(ByteView request) {
    // 15 bytes of padded name and 4 of series; the name is trimmed to match the keys of
    // nft_records.
    if (request.size() != 19) return chain_text_bytes("error: invalid NFT request");
    const std::string name(
        core::trim_unicode(std::string_view(reinterpret_cast<const char*>(request.data()), 15)));
    const std::uint32_t series = u32_at(request, 15);
    std::lock_guard lock(mutex);
    const auto found = chain.nft_records.find({name, series});
    return found == chain.nft_records.end() ? chain_text_bytes("error: NFT not found")
                                            : found->second;
  }

  Bytes collateral(ByteView request) {
    std::lock_guard lock(mutex);
    // The request is the bare contract id, encoded to hex to match the texts in `claimed`; the
    // answer is one byte, 1 once a claim was accepted.
    return Bytes{std::uint8_t(claimed.contains(core::hex_encode(request)) ? 1 : 0)};
  }

  Bytes lookup(ByteView request) {
    const std::string txid = core::hex_encode(request);
    std::lock_guard lock(mutex);
    // The first match wins, so a transaction listed twice is answered once. The answer is the
    // block as 4 little-endian bytes, then the transaction from its kind byte on.
    for (const auto& tx : chain.history) {
      if (tx.txid != txid) continue;
      Bytes out = chain_u32_bytes(tx.block);
      out.insert(out.end(), tx.bytes.begin(), tx.bytes.end());
      return out;
    }
    return chain_text_bytes("error: transaction not found");
  }

  Bytes loan_contract(ByteView request) {
    std::lock_guard lock(mutex);
    const auto found = chain.loan_contracts.find(core::hex_encode(request));
    if (found == chain.loan_contracts.end())
      return chain_text_bytes("error: loan contract not found");
    return chain_text_bytes(found->second);
  }

  Bytes vanity_owner(ByteView request) {
    const auto name = core::vanity_address_to_text(request);
    std::lock_guard lock(mutex);
    // A name that cannot be read gets the same empty answer as one without an owner.
    if (!name) return {};
    const auto found = chain.vanity_owners.find(*name);
    return found == chain.vanity_owners.end() ? Bytes{} : chain_text_bytes(found->second);
  }

  Bytes campaign(ByteView request) {
    // 22 advertiser bytes, 8 of campaign id, then skip and limit of 4 each make 38.
    if (request.size() != 38) return chain_text_bytes("error: invalid campaign request");
    std::uint64_t id = 0;
    for (int i = 7; i >= 0; --i) id = id << 8 | request[22 + std::size_t(i)];
    std::lock_guard lock(mutex);
    return campaign_history(chain, request.first(22), id, u32_at(request, 30), u32_at(request, 34));
  }

  Bytes info() {
    std::lock_guard lock(mutex);
    // Built for each request, so that it shows the blocks added by broadcasts.
    return network_info(chain.height);
  }

  Bytes tip() {
    std::lock_guard lock(mutex);
    return chain_u32_bytes(chain.height);
  }
};

LiveChain::LiveChain(ChainScenario scenario) : state_(std::make_shared<State>()) {
  state_->chain = std::move(scenario);
}

void LiveChain::serve(TestNode& node) const {
  // The fixed replies go in first and the handlers after them, as several codes, such as 44 and
  // 46, have both.
  serve_chain_scenario(node, state_->chain);
  const std::shared_ptr<State> state = state_;
  auto live = [&](std::uint8_t code, Bytes (State::*answer)(ByteView)) {
    // Captures the shared state, not this object, which may be gone when a request arrives.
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
  live(47, &State::campaign);
  live(49, &State::collateral);
  // These two take no request, so they do not fit the member pointer type of `live`.
  node.answer_code_with(1, [state](const ReceivedFrame&) { return state->info(); });
  node.answer_code_with(2, [state](const ReceivedFrame&) { return state->tip(); });
}

std::uint32_t LiveChain::height() const {
  std::lock_guard lock(state_->mutex);
  return state_->chain.height;
}

// Sends nothing: it looks up what the node answered to exactly these bytes, and gives an empty
// text if they were never broadcast.
std::string LiveChain::broadcast_answer(core::ByteView payload) const {
  std::lock_guard lock(state_->mutex);
  const auto found = state_->answers.find(Bytes(payload.begin(), payload.end()));
  return found == state_->answers.end() ? std::string() : found->second;
}

// Returns a copy, so the caller can walk it while further broadcasts extend the chain.
std::vector<ChainTransaction> LiveChain::history() const {
  std::lock_guard lock(state_->mutex);
  return state_->chain.history;
}

}  // namespace brevane::app::testing
