#include "chain_scenario.h"

#include <stdexcept>

#include "blocks/loans.h"
#include "blocks/record_binary.h"
#include "blocks/signing.h"
#include "blocks/storage_values.h"
#include "blocks/swap.h"
#include "blocks/transfer.h"
#include "common/hex.h"
#include "common/little_endian.h"
#include "wallets/wallet_bytes.h"

namespace brevane::app::testing {
namespace {

using core::append_le;
using core::Bytes;

std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  out.resize(width, ' ');
  return out;
}

void append_text(Bytes& out, std::string_view text, std::size_t width) {
  const std::string field = padded(text, width);
  out.insert(out.end(), field.begin(), field.end());
}

void append_bytes(Bytes& out, core::ByteView bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

Bytes address_bytes(std::string_view address) {
  auto bytes = core::short_address_from_text(address);
  if (!bytes) throw std::invalid_argument("not a short address: " + std::string(address));
  return *bytes;
}

Bytes txid_bytes(const ChainTransaction& tx) {
  return core::hex_decode(tx.txid).value();
}

std::string sign(const std::string& hash) {
  auto signature = core::sign_transaction_hash(hash, test_wallet_keys().private_key_hex.view());
  if (!signature) throw std::runtime_error(signature.error());
  return *signature;
}

template <class Signed>
ChainTransaction transaction(const Signed& record, std::string txid, std::uint32_t block) {
  auto bytes = core::record_to_bytes(record);
  if (!bytes) throw std::runtime_error(bytes.error());
  return {std::move(txid), block, std::move(*bytes)};
}

ChainTransaction make_transfer(std::string_view wallet) {
  const auto record = core::new_unsigned_transfer(
      2, kChainTime - 3600, 250000000, padded("BVTC", 15), 0, kChainCounterparty, wallet, 2500000);
  const std::string hash = core::hash_unsigned_transfer(record);
  return transaction(core::new_signed_transfer(record, sign(hash)), hash, kChainHeight - 3);
}

ChainTransaction make_swap(std::string_view wallet) {
  const auto record = core::new_unsigned_swap(
      6, kChainTime - 2400, kChainTime + 86400, padded("TOKA", 15), 0, 1000, padded("BVTC", 15), 0,
      5000, wallet, kChainCounterparty, 0, 0, 1000000, 1000000);
  const std::string hash = core::hash_unsigned_swap(record);
  const std::string signature = sign(hash);
  return transaction(core::new_signed_swap(record, signature, signature), hash, kChainHeight - 2);
}

ChainTransaction make_loan_contract(std::string_view wallet) {
  const auto record = core::new_unsigned_loan_contract(
      7, kChainTime - 1200, padded("BVTC", 15), 100000000000, kChainCounterparty,
      padded("TOKA", 21), 500000, wallet, "m", 10, 10500000000, 2, 100000000, 3000000);
  const std::string hash = core::hash_unsigned_loan_contract(record);
  const std::string signature = sign(hash);
  return transaction(core::new_signed_loan_contract(record, hash, signature, signature), hash,
                     kChainHeight - 1);
}

ChainTransaction make_storage(std::string_view wallet) {
  core::UnsignedStorageU32 record;
  record.time = kChainTime - 600;
  record.storagekey = std::string(64, 'a');
  record.key = padded("counter", 50);
  record.value = 42;
  record.address = std::string(wallet);
  record.txfee = 1000000;
  const std::string hash = core::hash_unsigned_storage_value(record);
  return transaction(core::new_signed_storage_u32(record, sign(hash)), hash, kChainHeight);
}

Bytes text_bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

Bytes network_info() {
  Bytes out{1};
  append_text(out, "testnet", 7);
  append_le<std::uint32_t>(out, kChainTime);
  append_text(out, "BVTC", 4);
  append_le<std::uint32_t>(out, kChainHeight);
  append_le<std::uint64_t>(out, 123456789);
  append_le<std::uint32_t>(out, 3);
  append_le<std::uint32_t>(out, 2);
  append_le<std::uint64_t>(out, 2500000);
  return out;
}

Bytes balances() {
  Bytes out;
  auto row = [&](std::string_view asset, std::uint32_t series, std::uint64_t balance) {
    append_text(out, asset, 15);
    append_le(out, series);
    append_le(out, balance);
  };
  row("BVTC", 0, 1250000000);
  row("TOKA", 0, 4000);
  row("KITTY", 3, 1);
  return out;
}

Bytes token_list(const ChainScenario& chain) {
  Bytes out;
  append_text(out, "TOKA", 15);
  append_text(out, chain.swap.txid, 64);
  append_text(out, "beta", 15);
  append_text(out, chain.transfer.txid, 64);
  return out;
}

Bytes nft_list(const ChainScenario& chain) {
  Bytes out = txid_bytes(chain.transfer);
  append_text(out, "KITTY", 15);
  append_le<std::uint32_t>(out, 3);
  out.push_back(0);
  append_le<std::uint64_t>(out, 9);
  return out;
}

Bytes token_details(const ChainScenario& chain) {
  Bytes out;
  append_text(out, "TOKA", 15);
  append_bytes(out, txid_bytes(chain.swap));
  append_bytes(out, address_bytes(chain.wallet));
  out.resize(81, 0);
  out.push_back(0);  // no hard cap
  return out;
}

Bytes nft_details(const ChainScenario& chain) {
  Bytes out;
  append_text(out, "KITTY", 15);
  append_le<std::uint32_t>(out, 3);
  append_bytes(out, txid_bytes(chain.transfer));
  append_bytes(out, address_bytes(kChainCounterparty));
  append_text(out, "ipfs://bafyKitty/", 100);
  append_bytes(out, address_bytes(chain.wallet));
  append_le<std::uint32_t>(out, 1);
  // One history row: the counterparty created the series.
  append_bytes(out, txid_bytes(chain.transfer));
  append_le<std::uint32_t>(out, chain.transfer.block);
  out.push_back(4);
  out.push_back(1);
  out.resize(out.size() + 22, 0);
  append_bytes(out, address_bytes(kChainCounterparty));
  append_text(out, "KITTY", 15);
  append_le<std::uint32_t>(out, 3);
  append_le<std::uint64_t>(out, 10);
  return out;
}

Bytes loan_contracts(const ChainScenario& chain) {
  const std::string text = "contract_1:\ncontract=" + chain.loan_contract.txid +
                           "\nstatus=active\nstart_timestamp=" + std::to_string(kChainTime - 1200) +
                           "\nlender=" + std::string(kChainCounterparty) +
                           "\nborrower=" + chain.wallet +
                           "\ncoin_loaned=BVTC\nloaned_count_atomic=100000000000\n"
                           "collateral=TOKA\ncollateral_count_atomic=500000\npayment_type=m\n"
                           "number_of_payments=10\npayment_value_atomic=10500000000\n"
                           "max_late_payments=2\nmax_late_value_atomic=100000000\n"
                           "total_value_paid_atomic=0\npending_value_atomic=0\n"
                           "remaining_balance_atomic=105000000000\n"
                           "remaining_after_pending_atomic=105000000000\n";
  return text_bytes(text);
}

Bytes marketing_history(const ChainScenario& chain) {
  Bytes out;
  for (std::uint64_t total : {1, 120, 7, 240, 350}) append_le<std::uint64_t>(out, total);
  append_le<std::uint32_t>(out, 1);
  out.push_back(1);
  append_bytes(out, txid_bytes(chain.transfer));
  append_le<std::uint32_t>(out, chain.transfer.block);
  append_le<std::uint32_t>(out, kChainTime - 3000);
  append_le<std::uint64_t>(out, 7);
  append_text(out, "banner", 6);
  append_text(out, "wallet", 40);
  append_text(out, "https://example.test/", 100);
  out.push_back(120);
  out.push_back(7);
  append_le<std::uint16_t>(out, 200);
  append_le<std::uint16_t>(out, 50);
  return out;
}

Bytes token_catalog(const ChainScenario& chain) {
  Bytes out;
  append_le<std::uint32_t>(out, 1);
  append_text(out, "TOKA", 15);
  append_bytes(out, txid_bytes(chain.swap));
  append_bytes(out, address_bytes(chain.wallet));
  append_le<std::uint32_t>(out, kChainTime - 86400);
  append_le<std::uint64_t>(out, 100000000000);
  append_le<std::uint64_t>(out, 99000000000);
  append_le<std::uint64_t>(out, 1000000000);
  append_le<std::uint32_t>(out, 2);
  out.push_back(0);
  return out;
}

Bytes u32_bytes(std::uint32_t value) {
  Bytes out;
  append_le(out, value);
  return out;
}

}  // namespace

Bytes miner_earning(std::uint8_t type, std::string_view asset, std::uint32_t series,
                    std::uint64_t amount) {
  Bytes out{type};
  append_text(out, asset, 15);
  append_le(out, series);
  append_le(out, amount);
  return out;
}

Bytes history_entry(const ChainTransaction& tx, const std::vector<Bytes>& earnings) {
  Bytes out = txid_bytes(tx);
  append_le<std::uint32_t>(out, tx.block);
  append_le<std::uint32_t>(out, static_cast<std::uint32_t>(tx.bytes.size()));
  append_bytes(out, tx.bytes);
  append_le<std::uint32_t>(out, static_cast<std::uint32_t>(earnings.size()));
  for (const Bytes& earning : earnings) append_bytes(out, earning);
  return out;
}

Bytes history_reply(std::uint32_t count, const std::vector<Bytes>& entries) {
  Bytes out;
  append_le(out, count);
  for (const Bytes& entry : entries) append_bytes(out, entry);
  return out;
}

ChainScenario make_chain_scenario(std::string_view wallet) {
  ChainScenario chain;
  chain.wallet = std::string(wallet);
  chain.transfer = make_transfer(wallet);
  chain.swap = make_swap(wallet);
  chain.loan_contract = make_loan_contract(wallet);
  chain.storage = make_storage(wallet);

  Bytes lookup = u32_bytes(chain.transfer.block);
  append_bytes(lookup, chain.transfer.bytes);
  const Bytes history =
      history_reply(4, {history_entry(chain.storage), history_entry(chain.loan_contract),
                        history_entry(chain.swap),
                        history_entry(chain.transfer, {miner_earning(1, "BVTC", 0, 1250000)})});

  auto& r = chain.replies;
  r[1] = network_info();
  r[2] = u32_bytes(kChainHeight);
  r[4] = u32_bytes(kChainTime);
  r[8] = text_bytes("Transaction accepted");  // every broadcast is accepted
  r[17] = lookup;
  r[23] = balances();
  r[31] = token_list(chain);
  r[32] = nft_list(chain);
  r[35] = token_details(chain);
  r[36] = nft_details(chain);
  r[37] = loan_contracts(chain);
  r[38] = text_bytes("1");
  r[40] = {};
  r[43] = text_bytes("1");
  r[44] = history;
  r[45] = {};
  r[46] = history;
  r[47] = marketing_history(chain);
  r[48] = token_catalog(chain);
  r[49] = Bytes{0};
  return chain;
}

void serve_chain_scenario(TestNode& node, const ChainScenario& scenario) {
  for (const auto& [code, payload] : scenario.replies) {
    node.answer_code(code, NodeScript{.payload = payload});
  }
}

}  // namespace brevane::app::testing
