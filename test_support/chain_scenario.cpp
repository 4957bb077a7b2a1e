/*
 * Builds made-up chains for tests: transactions are created, hashed, signed with test keys and
 * serialised, and the payloads a node would send are then assembled from them by request code.
 * make_chain_scenario makes a small chain, which the storage and transfers variants extend, while
 * BusyChainBuilder makes a long one and tallies the wallet's balances. Wallet, transactions,
 * campaigns and history must be in the ChainScenario before fill_common_replies runs, because the
 * replies are copies of that data. serve_chain_scenario finally hands the replies to a TestNode.
 */
#include "chain_scenario.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "blocks/burn.h"
#include "blocks/compact_json.h"
#include "blocks/delete_key.h"
#include "blocks/issue_token.h"
#include "blocks/loan_payment.h"
#include "blocks/loans.h"
#include "blocks/nft.h"
#include "blocks/record_binary.h"
#include "blocks/signing.h"
#include "blocks/storage_key.h"
#include "blocks/storage_values.h"
#include "blocks/swap.h"
#include "blocks/token.h"
#include "blocks/transfer.h"
#include "blocks/vanity.h"
#include "common/hex.h"
#include "common/little_endian.h"
#include "common/utf8.h"
#include "fixture_wallets.h"
#include "wallets/wallet_bytes.h"

namespace brevane::app::testing {
namespace {

using core::append_le;

// One indivisible NFT item in atomic units, as every NFT balance and amount counts it.
constexpr std::uint64_t kNftItem = 100000000;
// The start of the busy chain's claimable loan: thirty days before the chain's clock.
constexpr std::uint32_t kClaimableLoanStart = kChainTime - 30 * 86400;
using core::Bytes;

// Sets the text to exactly width bytes: "BVTC" at width 15 gains eleven spaces, and longer text is
// cut. The record fields and reply rows built here have fixed widths, so a wrong width shifts
// everything after it.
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

// Throws on a malformed address, so that a mistyped constant stops the test instead of yielding a
// reply with a field missing.
Bytes address_bytes(std::string_view address) {
  auto bytes = core::short_address_from_text(address);
  if (!bytes) throw std::invalid_argument("not a short address: " + std::string(address));
  return *bytes;
}

// The 64 hex digits become 32 raw bytes. Some replies carry the id in this form and others, such
// as token_list, as the 64 digits themselves.
Bytes txid_bytes(const ChainTransaction& tx) {
  return core::hex_decode(tx.txid).value();
}

// Signs with the test wallet key unless another key is given. A failure becomes an exception,
// since the scenario makers have no error result to return.
std::string sign(const std::string& hash,
                 std::string_view private_key_hex = test_wallet_keys().private_key_hex.view()) {
  auto signature = core::sign_transaction_hash(hash, private_key_hex);
  if (!signature) throw std::runtime_error(signature.error());
  return *signature;
}

// Serialises a signed record into the form the replies embed. The earnings list stays empty here;
// callers that want miner earnings set it afterwards.
template <class Signed>
ChainTransaction transaction(const Signed& record, std::string txid, std::uint32_t block) {
  auto bytes = core::record_to_bytes(record);
  if (!bytes) throw std::runtime_error(bytes.error());
  return {std::move(txid), block, std::move(*bytes)};
}

// The four small chain transactions sit one to a block, from this one at kChainHeight - 3 up to
// make_storage at kChainHeight, and their times rise in the same order.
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
  // Both sides carry the same signature because the wallet and the counterparty are both signed
  // for with the test key here.
  const std::string signature = sign(hash);
  return transaction(core::new_signed_swap(record, signature, signature), hash, kChainHeight - 2);
}

// Ten payments of 10500000000 make 105000000000 owed on a loan of 100000000000. loan_contract_text
// repeats these terms as literals and BusyChainBuilder::loan_contract uses them too, so the three
// must change together.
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

}  // namespace

// The height is a parameter, so a caller can build this answer for a tip other than the scenario's
// own. It lies at byte 16, after the leading byte, the 7-byte network name, the time and the
// 4-byte coin name.
Bytes network_info(std::uint32_t height) {
  Bytes out{1};
  append_text(out, "testnet", 7);
  append_le<std::uint32_t>(out, kChainTime);
  append_text(out, "BVTC", 4);
  append_le<std::uint32_t>(out, height);
  append_le<std::uint64_t>(out, 123456789);
  append_le<std::uint32_t>(out, 3);
  append_le<std::uint32_t>(out, 2);
  append_le<std::uint64_t>(out, 2500000);
  return out;
}

// Answers one page of a campaign's records. The five totals run over every matching record, while
// skip and limit affect just the rows. For campaign 8 with skip 100 and limit 100 the totals still
// count 150 records and 300 impressions, and the rows are the last 50. Without a match, totals and
// row count are zero.
Bytes campaign_history(const ChainScenario& chain, core::ByteView advertiser,
                       std::uint64_t campaign, std::uint32_t skip, std::uint32_t limit) {
  std::uint64_t records = 0, impressions = 0, clicks = 0, impression_value = 0, click_value = 0;
  std::vector<const Bytes*> rows;
  for (const CampaignRecord& record : chain.campaign_records) {
    if (record.campaign != campaign || !std::ranges::equal(record.advertiser, advertiser)) {
      continue;
    }
    const Bytes& row = record.row;
    ++records;
    // The offsets follow from the layout in campaign_row: the 195 bytes before this one are the
    // leading byte, txid, block, time, campaign number and three text fields. A change of width
    // there must be repeated here.
    impressions += row[195];
    clicks += row[196];
    // The two value fields are 16-bit little endian. A click value of 350 is stored as 94 and 1,
    // and read back as 94 + 256.
    impression_value += std::uint64_t(row[197]) | std::uint64_t(row[198]) << 8;
    click_value += std::uint64_t(row[199]) | std::uint64_t(row[200]) << 8;
    // records was already raised for this row, so it counts from one: with skip 0 the first match
    // gives 1 > 0 and is taken.
    if (records > skip && rows.size() < limit) rows.push_back(&row);
  }
  Bytes out;
  for (std::uint64_t total : {records, impressions, clicks, impression_value, click_value}) {
    append_le<std::uint64_t>(out, total);
  }
  append_le<std::uint32_t>(out, std::uint32_t(rows.size()));
  for (const Bytes* row : rows) append_bytes(out, *row);
  return out;
}

namespace {

Bytes balances() {
  Bytes out;
  // append_le takes its width from the argument's type, so these parameter types fix the row at 15
  // + 4 + 8 = 27 bytes.
  auto row = [&](std::string_view asset, std::uint32_t series, std::uint64_t balance) {
    append_text(out, asset, 15);
    append_le(out, series);
    append_le(out, balance);
  };
  row("BVTC", 0, 1250000000);
  row("TOKA", 0, 4000);
  row("KITTY", 3, kNftItem);
  return out;
}

// Two rows of 79 bytes, a 15-byte name and the txid as 64 hex digits. The txids are borrowed from
// the scenario's swap and transfer, so both can be found in its history.
Bytes token_list(const ChainScenario& chain) {
  Bytes out;
  append_text(out, "TOKA", 15);
  append_text(out, chain.swap.txid, 64);
  append_text(out, "beta", 15);
  append_text(out, chain.transfer.txid, 64);
  return out;
}

// Writes a row of 60 bytes: 32 for the raw txid, 15 for the name, 4 for the series, one zero byte
// and 8 for the count.
void append_nft_row(Bytes& out, const ChainTransaction& origin, std::string_view name,
                    std::uint32_t series, std::uint64_t remaining) {
  append_bytes(out, txid_bytes(origin));
  append_text(out, name, 15);
  append_le<std::uint32_t>(out, series);
  out.push_back(0);
  append_le<std::uint64_t>(out, remaining);
}

Bytes nft_list(const ChainScenario& chain) {
  Bytes out;
  append_nft_row(out, chain.transfer, "KITTY", 3, 9);
  return out;
}

Bytes token_details(const ChainScenario& chain, const ChainTransaction& origin) {
  Bytes out;
  append_text(out, "TOKA", 15);
  append_bytes(out, txid_bytes(origin));
  append_bytes(out, address_bytes(chain.wallet));
  // Brings the part before the flag to 81 bytes with zeros, so the flag's place does not depend on
  // the length of the address.
  out.resize(81, 0);
  out.push_back(0);  // no hard cap
  return out;
}

// The details answer (code 36) of one NFT series held by the wallet: `creator` made it from
// `origin` with the item reference `item`, and its one history row is that creation of `made`.
Bytes nft_details(const ChainScenario& chain, const ChainTransaction& origin, std::string_view name,
                  std::uint32_t series, std::string_view creator, std::string_view item,
                  std::uint64_t made) {
  Bytes out;
  append_text(out, name, 15);
  append_le<std::uint32_t>(out, series);
  append_bytes(out, txid_bytes(origin));
  append_bytes(out, address_bytes(creator));
  append_text(out, item, 100);
  append_bytes(out, address_bytes(chain.wallet));
  // The number of history rows that follow. Another row would need this count raised along with
  // it.
  append_le<std::uint32_t>(out, 1);
  append_bytes(out, txid_bytes(origin));
  append_le<std::uint32_t>(out, origin.block);
  // The same 4 that create_nft passes as the type of its record.
  out.push_back(4);
  out.push_back(1);
  // Grows by 22 zero bytes from the current size, unlike the absolute size set in token_details.
  out.resize(out.size() + 22, 0);
  append_bytes(out, address_bytes(creator));
  append_text(out, name, 15);
  append_le<std::uint32_t>(out, series);
  append_le<std::uint64_t>(out, made);
  return out;
}

// The KITTY series 3 the counterparty made: the small chain's answer to every code 36 request
// without a known series, and the record of that series in both chains.
Bytes kitty_details(const ChainScenario& chain, const ChainTransaction& origin) {
  return nft_details(chain, origin, "KITTY", 3, kChainCounterparty, "ipfs://bafyKitty/", 10);
}

// The key=value lines of the scenario's loan contract (made by make_loan_contract) after
// `paid` and `pending` atomic units of payments, as codes 37 and 33 describe it.
std::string loan_contract_text(const ChainScenario& chain, std::uint32_t start, std::uint64_t paid,
                               std::uint64_t pending) {
  // Ten payments of 10500000000, as make_loan_contract sets them.
  constexpr std::uint64_t kOwed = 105000000000;
  // The subtraction is unsigned, so paid is capped at the debt first; an overpaid loan shows 0
  // instead of a wrapped number. With 21000000000 paid and 10500000000 pending, 84000000000
  // remains, and 73500000000 after the pending payment. The last line caps pending in the same
  // way.
  const std::uint64_t remaining = kOwed - std::min(kOwed, paid);
  return "contract=" + chain.loan_contract.txid +
         "\nstatus=active\nstart_timestamp=" + std::to_string(start) +
         "\nlender=" + std::string(kChainCounterparty) + "\nborrower=" + chain.wallet +
         "\ncoin_loaned=BVTC\nloaned_count_atomic=100000000000\n"
         "collateral=TOKA\ncollateral_count_atomic=500000\npayment_type=m\n"
         "number_of_payments=10\npayment_value_atomic=10500000000\n"
         "max_late_payments=2\nmax_late_value_atomic=100000000\n"
         "total_value_paid_atomic=" +
         std::to_string(paid) + "\npending_value_atomic=" + std::to_string(pending) +
         "\nremaining_balance_atomic=" + std::to_string(remaining) +
         "\nremaining_after_pending_atomic=" +
         std::to_string(remaining - std::min(remaining, pending)) + "\n";
}

// The key=value lines of the busy chain's claimable loan (BusyChainBuilder::claimable_loan).
std::string claimable_loan_text(const ChainScenario& chain) {
  return "contract=" + chain.claimable_loan.txid +
         "\nstatus=active\nstart_timestamp=" + std::to_string(kClaimableLoanStart) +
         "\nlender=" + chain.wallet + "\nborrower=" + std::string(kChainCounterparty) +
         "\ncoin_loaned=BVTC\nloaned_count_atomic=500000000\n"
         "collateral=TOKA\ncollateral_count_atomic=20000\npayment_type=d\n"
         "number_of_payments=3\npayment_value_atomic=200000000\n"
         "max_late_payments=1\nmax_late_value_atomic=10000000\n"
         "total_value_paid_atomic=0\npending_value_atomic=0\n"
         "remaining_balance_atomic=600000000\nremaining_after_pending_atomic=600000000\n";
}

// One mined record of a campaign as code 47 lists it (201 bytes).
Bytes campaign_row(const ChainTransaction& tx, std::uint32_t time, std::uint64_t campaign,
                   std::string_view keyword, std::string_view displayed, std::uint8_t impression,
                   std::uint8_t click, std::uint16_t impression_value, std::uint16_t click_value) {
  Bytes out{1};
  append_bytes(out, txid_bytes(tx));
  append_le<std::uint32_t>(out, tx.block);
  append_le<std::uint32_t>(out, time);
  append_le<std::uint64_t>(out, campaign);
  append_text(out, "banner", 6);
  append_text(out, keyword, 40);
  append_text(out, displayed, 100);
  out.push_back(impression);
  out.push_back(click);
  append_le<std::uint16_t>(out, impression_value);
  append_le<std::uint16_t>(out, click_value);
  return out;
}

// The counterparty's campaigns: 7 with one record, 8 with 150 (page-001 to page-150, oldest
// first).
void add_campaigns(ChainScenario& chain) {
  const Bytes agency = address_bytes(kChainCounterparty);
  // One record makes a reply whose totals can be read straight off the row: 120 impressions, 7
  // clicks and the values 240 and 350.
  chain.campaign_records.push_back({agency, 7,
                                    campaign_row(chain.transfer, kChainTime - 3000, 7, "wallet",
                                                 "https://example.test/", 120, 7, 240, 350)});
  // 150 records are more than the 100 rows that fill_common_replies asks for, so reading this
  // campaign at that limit takes a second page. The times climb by a minute per record, which
  // keeps them oldest first.
  for (std::uint32_t i = 1; i <= 150; ++i) {
    char keyword[16];
    std::snprintf(keyword, sizeof keyword, "page-%03u", unsigned(i));
    chain.campaign_records.push_back(
        {agency, 8,
         campaign_row(chain.transfer, kChainTime - 90000 + 60 * i, 8, keyword,
                      "https://example.test/page", 2, 1, 10, 20)});
  }
}

// Lists one token. The count in front must match the entries written after it.
Bytes token_catalog(const ChainScenario& chain, const ChainTransaction& origin) {
  Bytes out;
  append_le<std::uint32_t>(out, 1);
  append_text(out, "TOKA", 15);
  append_bytes(out, txid_bytes(origin));
  append_bytes(out, address_bytes(chain.wallet));
  append_le<std::uint32_t>(out, kChainTime - 86400);
  // The next two amounts, 99000000000 and 1000000000, add up to this one.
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

// An earning takes 28 bytes: type, 15-byte asset name, series and amount. The widths of the last
// two come from the parameter types.
Bytes miner_earning(std::uint8_t type, std::string_view asset, std::uint32_t series,
                    std::uint64_t amount) {
  Bytes out{type};
  append_text(out, asset, 15);
  append_le(out, series);
  append_le(out, amount);
  return out;
}

// Writes one transaction as the history answers list it: txid, block, length of the record, the
// record itself and then the earnings. The earnings passed in follow the transaction's own, so a
// test can add some without changing the scenario.
Bytes history_entry(const ChainTransaction& tx, const std::vector<Bytes>& earnings) {
  Bytes out = txid_bytes(tx);
  append_le<std::uint32_t>(out, tx.block);
  append_le<std::uint32_t>(out, static_cast<std::uint32_t>(tx.bytes.size()));
  append_bytes(out, tx.bytes);
  // The count covers both lists, since a reader has no other mark for where the next entry begins.
  append_le<std::uint32_t>(out, static_cast<std::uint32_t>(tx.earnings.size() + earnings.size()));
  for (const Bytes& earning : tx.earnings) append_bytes(out, earning);
  for (const Bytes& earning : earnings) append_bytes(out, earning);
  return out;
}

// count is written as given and not taken from entries, so a caller may announce a number that
// differs from the rows sent.
Bytes history_reply(std::uint32_t count, const std::vector<Bytes>& entries) {
  Bytes out;
  append_le(out, count);
  for (const Bytes& entry : entries) append_bytes(out, entry);
  return out;
}

namespace {

// The fixture wallets' keys, the test wallet key pair's own address, and the counterparty and
// the chain's wallet (both signed for with the test wallet key pair unless a fixture wallet).
void add_known_keys(ChainScenario& chain) {
  const Bytes& test_key = test_wallet_keys().public_key;
  // The order matters: fixture wallets are entered last, so if the wallet or the counterparty is
  // one of them, its real public key replaces the test key set here. chain.wallet must be set
  // before the call.
  chain.public_keys[address_bytes(kChainCounterparty)] = test_key;
  chain.public_keys[address_bytes(chain.wallet)] = test_key;
  if (auto own = core::short_address_from_public_key(test_key)) chain.public_keys[*own] = test_key;
  for (const auto& fixture :
       brevane::testing::load_fixture_wallets(brevane::testing::kFixtureWalletsDir)) {
    chain.public_keys[address_bytes(fixture.short_address)] =
        core::hex_decode(fixture.public_key).value();
  }
}

// The newest first answer of codes 44 and 46 to a request for everything.
Bytes newest_first(const std::vector<ChainTransaction>& history) {
  std::vector<Bytes> entries;
  // Scenario histories are kept oldest first, so they are walked backwards. The count is the full
  // number of entries, a transaction listed twice included.
  for (auto it = history.rbegin(); it != history.rend(); ++it)
    entries.push_back(history_entry(*it));
  return history_reply(static_cast<std::uint32_t>(entries.size()), entries);
}

// The answers that both chains make alike, from the chain's transfer and history.
void fill_common_replies(ChainScenario& chain) {
  // The lookup answer is the block number followed directly by the record's bytes. It uses
  // chain.transfer, which must be made by now.
  Bytes lookup = u32_bytes(chain.transfer.block);
  append_bytes(lookup, chain.transfer.bytes);
  auto& r = chain.replies;
  r[1] = network_info(chain.height);
  r[2] = u32_bytes(chain.height);
  r[4] = u32_bytes(kChainTime);
  r[17] = lookup;
  // The small chain's balances; the busy and the storage chain overwrite this entry afterwards.
  r[23] = balances();
  r[38] = text_bytes("1");
  r[43] = text_bytes("1");
  r[44] = newest_first(chain.history);
  // An empty payload is still an entry in the map, so serve_chain_scenario scripts an answer for
  // this code too.
  r[45] = {};
  r[46] = r[44];
  r[47] = campaign_history(chain, address_bytes(kChainCounterparty), 7, 0, 100);
  // The braces make one byte of value zero, where parentheses would make an empty payload.
  r[49] = Bytes{0};
}

// Returns the part from the last dot on, the dot included. An address without a dot makes substr
// throw.
std::string network_suffix(std::string_view address) {
  return std::string(address.substr(address.rfind('.')));
}

// Makes the busy chain's transactions oldest first, one every ten minutes, and tallies what
// each one moves for the wallet.
class BusyChainBuilder {
 public:
  // Looks for the wallet among the fixtures to sign with its own private key, and falls back to
  // the test wallet key. add_known_keys makes the same choice for public keys, so the signatures
  // match the keys the scenario lists.
  explicit BusyChainBuilder(std::string_view wallet) : wallet_(wallet) {
    for (const auto& fixture :
         brevane::testing::load_fixture_wallets(brevane::testing::kFixtureWalletsDir)) {
      if (fixture.short_address == wallet_) wallet_key_ = fixture.private_key;
    }
    if (wallet_key_.empty()) wallet_key_ = std::string(test_wallet_keys().private_key_hex.view());
  }

  // Works in three stages: make the transactions, give them blocks, then derive history, balances,
  // loan texts and replies from made_. Seven opening transactions and 245 from the loop make 252.
  ChainScenario build() {
    const std::string other(kChainCounterparty);
    // Funds the wallet before it spends. As the first entry of made_ it also becomes
    // chain.transfer.
    transfer(other, wallet_, "BVTC", 0, 1000000000000);
    const ChainTransaction token = create_token();
    const ChainTransaction badge = create_nft();
    vanity();
    const ChainTransaction kitty = transfer(other, wallet_, "KITTY", 3, kNftItem);
    const ChainTransaction loan = loan_contract();
    const ChainTransaction lent = claimable_loan();
    for (int i = 0; i < 245; ++i) {
      const std::uint64_t step = std::uint64_t(i);
      // Eight kinds take turns, and the eighth turn rotates among four rarer ones. Over 245 rounds
      // cases 0 to 4 come up 31 times and the others 30 times, the last of these giving 8 swaps, 8
      // burns, 7 token issues and 7 loan payments.
      switch (i % 8) {
        case 0:
          transfer(other, wallet_, "BVTC", 0, 100000000 + step * 1000);
          break;
        case 1:
          transfer(wallet_, other, "BVTC", 0, 25000000 + step);
          break;
        case 2:
          transfer(wallet_, other, "TOKA", 0, 100 + step);
          break;
        case 3:
          transfer(other, wallet_, "TOKA", 0, 50 + step);
          break;
        case 4:
          storage(std::uint32_t(i));
          break;
        case 5:
          transfer(wallet_, other, "BVTC", 0, 12000000 + step);
          break;
        case 6:
          transfer(other, wallet_, "BVTC", 0, 7000000 + step);
          break;
        default:
          switch ((i / 8) % 4) {
            case 0:
              swap();
              break;
            case 1:
              burn();
              break;
            case 2:
              issue_token();
              break;
            default:
              payment(loan);
              break;
          }
      }
    }
    // Must run before the copies taken from made_ below, or they would carry block 0.
    place_in_blocks();

    ChainScenario chain;
    chain.wallet = wallet_;
    chain.transfer = made_.front().tx;
    chain.loan_contract = made_[loan_index_].tx;
    for (const Made& made : made_) {
      // The first byte of a serialised record is its type. An empty txid means that none was found
      // yet, so the oldest swap and the oldest storage record are kept.
      const std::uint8_t kind = made.tx.bytes.front();
      if (kind == 6 && chain.swap.txid.empty()) chain.swap = made.tx;
      if (kind == 104 && chain.storage.txid.empty()) chain.storage = made.tx;
    }
    // Reads chain.wallet, which is why that is set above.
    add_known_keys(chain);
    add_campaigns(chain);
    chain.vanity_owners[vanity_] = wallet_;

    // The 150th transaction is listed twice in a row, as a node may list one that touches the
    // wallet twice.
    for (std::size_t i = 0; i < made_.size(); ++i) {
      chain.history.push_back(made_[i].tx);
      if (i == 149) chain.history.push_back(made_[i].tx);
    }

    // Sums the moves by asset and series for mined transactions. For TOKA this gives 1000000
    // created less 500000 collateral, less 6540 sent, plus 5070 received, less 8000 swapped and 80
    // burned, plus 35000 issued: 525450.
    std::map<std::pair<std::string, std::uint32_t>, std::int64_t> held;
    std::uint64_t paid = 0;
    std::uint64_t pending = 0;
    for (const Made& made : made_) {
      // Block 0 marks a transaction that is not mined yet. It leaves the balances alone, and a
      // loan payment in it counts as pending. As built, the newest three hold no payment, so all
      // seven count as paid: 73500000000.
      if (made.tx.block == 0) {
        pending += made.loan_paid;
        continue;
      }
      paid += made.loan_paid;
      for (const auto& [asset, delta] : made.moves) held[asset] += delta;
    }
    const std::string contract = loan_contract_text(chain, loan_time_, paid, pending);
    chain.loan_contracts[chain.loan_contract.txid] = contract;
    // claimable_loan_text reads the txid from here, so this comes first.
    chain.claimable_loan = lent;
    const std::string claimable = claimable_loan_text(chain);
    chain.loan_contracts[lent.txid] = claimable;

    // Runs after history and campaigns are filled, and before the entries below, which replace its
    // balances and add the codes that differ between the chains.
    fill_common_replies(chain);
    auto& r = chain.replies;
    Bytes rows;
    for (const auto& [asset, series] : std::vector<std::pair<std::string, std::uint32_t>>{
             {"BVTC", 0}, {"TOKA", 0}, {"BADGE", 1}, {"KITTY", 3}}) {
      append_text(rows, asset, 15);
      append_le(rows, series);
      // A negative sum would turn into a huge unsigned balance, so it is raised to 0.
      append_le<std::uint64_t>(rows,
                               std::uint64_t(std::max<std::int64_t>(0, held[{asset, series}])));
    }
    r[23] = rows;
    Bytes tokens;
    append_text(tokens, "TOKA", 15);
    append_text(tokens, token.txid, 64);
    r[31] = tokens;
    Bytes nfts;
    append_nft_row(nfts, badge, "BADGE", 1, 5);
    append_nft_row(nfts, kitty, "KITTY", 3, 9);
    r[32] = nfts;
    r[35] = token_details(chain, token);
    r[36] = kitty_details(chain, kitty);
    chain.nft_records[{"KITTY", 3}] = r[36];
    chain.nft_records[{"BADGE", 1}] =
        nft_details(chain, badge, "BADGE", 1, wallet_, "ipfs://bafyBadge/", 5 * kNftItem);
    // Both contracts in one text, each under a numbered heading. The same two texts are kept by
    // txid in loan_contracts, so the two sources agree.
    r[37] = text_bytes("contract_1:\n" + contract + "contract_2:\n" + claimable);
    // The stored name keeps its leading spaces, as vanity_owners uses it; this answer gives it
    // trimmed.
    r[40] = text_bytes(std::string(core::trim_unicode(vanity_)));
    r[48] = token_catalog(chain, token);
    return chain;
  }

 private:
  // A transaction with its effect on the wallet: signed changes by asset and series, and the
  // amount it pays towards the loan. build() sums these once the blocks are known.
  struct Made {
    ChainTransaction tx;
    std::vector<std::pair<std::pair<std::string, std::uint32_t>, std::int64_t>> moves;
    std::uint64_t loan_paid = 0;
  };

  // Picks the signing key by sender, so transfers in both directions carry the right signature.
  // The view points into wallet_key_ or the test keys and copies nothing.
  std::string_view key_of(std::string_view address) const {
    return address == wallet_ ? std::string_view(wallet_key_)
                              : test_wallet_keys().private_key_hex.view();
  }

  // Advances the clock on every call, so a record that needs its time twice must keep the result.
  std::uint32_t next_time() { return time_ += 600; }

  template <class Signed>
  ChainTransaction& add(const Signed& record, std::string txid) {
    // Starts the entry with block 0 and no moves. The returned reference lasts until the next add,
    // which may reallocate made_; the makers therefore return copies.
    made_.push_back({transaction(record, std::move(txid), 0), {}, 0});
    return made_.back().tx;
  }
  // Books to the newest entry, so it must follow the add of the transaction it belongs to and
  // precede the next one.
  void move(std::string asset, std::uint32_t series, std::int64_t delta) {
    made_.back().moves.push_back({{std::move(asset), series}, delta});
  }
  // The cast comes before the minus, since negating the unsigned fee would wrap.
  void pay_fee(std::uint64_t fee) { move("BVTC", 0, -std::int64_t(fee)); }

  ChainTransaction transfer(const std::string& from, const std::string& to, std::string_view coin,
                            std::uint32_t series, std::uint64_t value) {
    const std::uint64_t fee = 1000000;
    const auto record =
        core::new_unsigned_transfer(2, next_time(), value, padded(coin, 15), series, from, to, fee);
    const std::string hash = core::hash_unsigned_transfer(record);
    ChainTransaction& tx = add(core::new_signed_transfer(record, sign(hash, key_of(from))), hash);
    // Half of the fee goes to the miner, 500000 of 1000000. Earnings are set after add because
    // they are not part of the signed record.
    tx.earnings = {miner_earning(1, "BVTC", 0, fee / 2)};
    if (to == wallet_) move(std::string(coin), series, std::int64_t(value));
    // The fee is charged in BVTC whatever asset was sent, and just to the sender.
    if (from == wallet_) {
      move(std::string(coin), series, -std::int64_t(value));
      pay_fee(fee);
    }
    return tx;
  }

  ChainTransaction create_token() {
    const auto record = core::new_unsigned_create_token(3, next_time(), wallet_, padded("TOKA", 15),
                                                        1000000, 0, 100000000);
    const std::string hash = core::hash_unsigned_create_token(record);
    const ChainTransaction tx =
        add(core::new_signed_create_token(record, sign(hash, wallet_key_)), hash);
    move("TOKA", 0, 1000000);
    pay_fee(record.txfee);
    return tx;
  }

  ChainTransaction create_nft() {
    const auto record = core::new_unsigned_create_nft(
        4, next_time(), wallet_, 1, 0, padded("BADGE", 15), padded("ipfs://bafyBadge/", 100), 5,
        padded("A badge of the busy chain", 100), 100000000);
    const std::string hash = core::hash_unsigned_create_nft(record);
    const ChainTransaction tx =
        add(core::new_signed_create_nft(record, sign(hash, wallet_key_)), hash);
    // Balances count NFT items in atomic units, so five items are booked as 500000000, while the
    // record itself says 5.
    move("BADGE", 1, 5 * std::int64_t(kNftItem));
    pay_fee(record.txfee);
    return tx;
  }

  void vanity() {
    const std::string name = "busywallet";
    // Pads on the left to 20 characters, ten spaces before the ten letters of the name, and adds
    // the wallet's own network ending.
    vanity_ = std::string(20 - name.size(), ' ') + name + network_suffix(wallet_);
    const auto record =
        core::new_unsigned_vanity_address(12, next_time(), wallet_, vanity_, 500000000);
    const std::string hash = core::hash_unsigned_vanity_address(record);
    add(core::new_signed_vanity_address(record, sign(hash, wallet_key_)), hash);
    pay_fee(record.txfee);
  }

  ChainTransaction loan_contract() {
    // The start time is kept because the contract text must show the same one as the record.
    loan_time_ = next_time();
    const auto record = core::new_unsigned_loan_contract(
        7, loan_time_, padded("BVTC", 15), 100000000000, kChainCounterparty, padded("TOKA", 21),
        500000, wallet_, "m", 10, 10500000000, 2, 100000000, 3000000);
    const std::string hash = core::hash_unsigned_loan_contract(record);
    const ChainTransaction tx = add(
        core::new_signed_loan_contract(record, hash, sign(hash), sign(hash, wallet_key_)), hash);
    // An index and not a pointer, because made_ may still move its entries as it grows. build()
    // uses it to fetch the contract with its block set.
    loan_index_ = made_.size() - 1;
    // The wallet is the borrower: it receives the loan and hands over the collateral.
    move("BVTC", 0, 100000000000);
    move("TOKA", 0, -500000);
    return tx;
  }

  // The wallet lends to the counterparty: three daily payments from thirty days before the
  // chain's clock, none paid, so the term and the grace day lie long past.
  ChainTransaction claimable_loan() {
    // The result is dropped because the record has a start time of its own. The call still uses up
    // one slot, keeping the ten-minute spacing of the others.
    next_time();
    const auto record = core::new_unsigned_loan_contract(
        7, kClaimableLoanStart, padded("BVTC", 15), 500000000, wallet_, padded("TOKA", 21), 20000,
        kChainCounterparty, "d", 3, 200000000, 1, 10000000, 3000000);
    const std::string hash = core::hash_unsigned_loan_contract(record);
    const ChainTransaction tx = add(
        core::new_signed_loan_contract(record, hash, sign(hash, wallet_key_), sign(hash)), hash);
    move("BVTC", 0, -500000000);
    return tx;
  }

  void payment(const ChainTransaction& loan) {
    // One full instalment of the contract made in loan_contract.
    const std::uint64_t amount = 10500000000;
    const auto record =
        core::new_unsigned_contract_payment(8, next_time(), amount, loan.txid, wallet_, 0, 1000000);
    const std::string hash = core::hash_unsigned_contract_payment(record);
    add(core::new_signed_contract_payment(record, hash, sign(hash, wallet_key_)), hash);
    // Lets build() add the amount to the paid or the pending total, depending on whether the
    // payment ends up in a block.
    made_.back().loan_paid = amount;
    move("BVTC", 0, -std::int64_t(amount));
    pay_fee(record.txfee);
  }

  void swap() {
    // Taken once, as a second call would move the clock and put the end of the offer ten minutes
    // too late.
    const std::uint32_t time = next_time();
    const auto record = core::new_unsigned_swap(6, time, time + 86400, padded("TOKA", 15), 0, 1000,
                                                padded("BVTC", 15), 0, 500000000, wallet_,
                                                kChainCounterparty, 0, 0, 100000000, 100000000);
    const std::string hash = core::hash_unsigned_swap(record);
    add(core::new_signed_swap(record, sign(hash, wallet_key_), sign(hash)), hash);
    move("TOKA", 0, -1000);
    move("BVTC", 0, 500000000);
    // The wallet is the first party here, so it bears the first of the two fees.
    pay_fee(record.txfee1);
  }

  void burn() {
    const auto record =
        core::new_unsigned_burn(10, next_time(), wallet_, padded("TOKA", 15), 0, 10, 1000000);
    const std::string hash = core::hash_unsigned_burn(record);
    add(core::new_signed_burn(record, sign(hash, wallet_key_)), hash);
    move("TOKA", 0, -10);
    pay_fee(record.txfee);
  }

  void issue_token() {
    const auto record =
        core::new_unsigned_issue_token(11, next_time(), wallet_, padded("TOKA", 15), 5000, 1000000);
    const std::string hash = core::hash_unsigned_issue_token(record);
    add(core::new_signed_issue_token(record, sign(hash, wallet_key_)), hash);
    move("TOKA", 0, 5000);
    pay_fee(record.txfee);
  }

  // The loop passes its counter as the value, so successive records write different values under
  // one key.
  void storage(std::uint32_t value) {
    core::UnsignedStorageU32 record;
    record.time = next_time();
    record.storagekey = std::string(64, 'b');
    record.key = padded("visits", 50);
    record.value = value;
    record.address = wallet_;
    record.txfee = 1000000;
    const std::string hash = core::hash_unsigned_storage_value(record);
    add(core::new_signed_storage_u32(record, sign(hash, wallet_key_)), hash);
    pay_fee(record.txfee);
  }

  // The newest three in no block, the ten before them one a block in the last ten blocks (less
  // than 20 deep), the rest two a block up to 20 blocks below the tip.
  void place_in_blocks() {
    const std::size_t count = made_.size();
    // Needs at least 13 transactions, since the subtraction is unsigned. With 252 made, 239 are
    // deep.
    const std::size_t deep = count - 13;
    for (std::size_t i = 0; i < deep; ++i) {
      // Counts back from the newest deep entry: indexes 238 and 237 share kChainHeight - 20, the
      // next two lie one block lower, and index 0 is alone at kChainHeight - 139.
      made_[i].tx.block = kChainHeight - 20 - std::uint32_t((deep - 1 - i) / 2);
    }
    for (std::size_t i = 0; i < 10; ++i)
      made_[deep + i].tx.block = kChainHeight - 9 + std::uint32_t(i);
  }

  std::string wallet_;
  std::string wallet_key_;
  // Far enough back for 260 steps of ten minutes. The 252 used end 80 minutes before the chain's
  // clock, so no record lies in the future.
  std::uint32_t time_ = kChainTime - 260 * 600;
  std::uint32_t loan_time_ = 0;
  std::size_t loan_index_ = 0;
  std::string vanity_;
  std::vector<Made> made_;
};

}  // namespace

namespace {

// The application data the wallet stored under one storage key, listed before the small chain's
// transactions, every record in a block of its own below theirs: a bool, the string "bio" in three
// chunks whose blocks run against their chain order, and the string "title" in three chunks whose
// middle one a delete record of "title_01" removes.
class AddressDataBuilder {
 public:
  // Works on the caller's scenario directly; its history must already hold the small chain's
  // transactions.
  explicit AddressDataBuilder(ChainScenario& chain) : chain_(chain) {}

  void build() {
    const auto key_record =
        core::new_unsigned_storage_key(100, kChainTime - 9000, chain_.wallet, 50000000000);
    // The hash of the key record serves both as its txid and as the storage key that the later
    // records name, so it has to be computed first.
    storage_key_ = core::hash_unsigned_storage_key(key_record);
    add(core::new_signed_storage_key(key_record, sign(storage_key_)), storage_key_, 1150);

    core::UnsignedStorageBool active;
    active.time = kChainTime - 8000;
    active.storagekey = storage_key_;
    active.key = padded("active", 50);
    active.value = true;
    active.address = chain_.wallet;
    active.txfee = 100000000;
    const std::string active_hash = core::hash_unsigned_storage_value(active);
    add(core::new_signed_storage_bool(active, sign(active_hash)), active_hash, 1151);

    // Chain order one, two, three; block order three, one, two.
    const std::string bio_1 = chunk("bio", "chunk-one|", std::string(64, '0'), 1153);
    // Takes the hash of the chunk before it, which is what links the chain; the first chunk was
    // given 64 zeros instead. The blocks 1153, 1154 and 1152 show that sorting by block would put
    // the text together wrongly.
    const std::string bio_2 = chunk("bio", "chunk-two|", bio_1, 1154);
    chunk("bio", "chunk-three", bio_2, 1152);

    // With "title_01" removed, "alpha-" and "gamma" remain of this string, and the last chunk
    // still names the removed one as its predecessor.
    const std::string title_0 = chunk("title", "alpha-", std::string(64, '0'), 1155);
    const std::string title_1 = chunk("title", "beta-", title_0, 1156);
    chunk("title", "gamma", title_1, 1157);

    core::UnsignedDeleteKey removal;
    removal.time = kChainTime - 6000;
    removal.storagekey = storage_key_;
    // The suffix counts chunks from zero, so 01 is the second one.
    removal.key = padded("title_01", 50);
    removal.address = chain_.wallet;
    removal.txfee = 100000000;
    const std::string removal_hash = core::transaction_hash(removal);
    add(core::new_signed_delete_key(removal, sign(removal_hash)), removal_hash, 1158);
  }

 private:
  template <class Signed>
  void add(const Signed& record, std::string txid, std::uint32_t block) {
    // Inserting at added_ keeps these records in the order they are made while leaving the small
    // chain's behind them. The list thus follows creation and not block numbers.
    chain_.history.insert(chain_.history.begin() + added_,
                          transaction(record, std::move(txid), block));
    ++added_;
  }

  // Adds one piece of a string value and returns its hash for the next piece to use as previous.
  // The value is padded to 180 bytes, so a reader has to drop the trailing spaces.
  std::string chunk(std::string_view key, std::string_view value, std::string previous,
                    std::uint32_t block) {
    core::UnsignedStorageString record;
    // added_ grows with every record, so the chunks lie ten seconds apart; the first, made when
    // two records exist, gets kChainTime - 6980.
    record.time = kChainTime - 7000 + 10 * added_;
    record.storagekey = storage_key_;
    record.key = padded(key, 50);
    record.value = padded(value, 180);
    record.address = chain_.wallet;
    record.previous = std::move(previous);
    record.txfee = 100000000;
    const std::string hash = core::hash_unsigned_storage_string(record);
    add(core::new_signed_storage_string(record, sign(hash)), hash, block);
    return hash;
  }

  ChainScenario& chain_;
  std::string storage_key_;
  std::uint32_t added_ = 0;
};

}  // namespace

// The base of the storage and transfers chains too, so a change here reaches both. Transactions
// are made first, history next and the replies last, since each stage reads the one before.
ChainScenario make_chain_scenario(std::string_view wallet) {
  ChainScenario chain;
  chain.wallet = std::string(wallet);
  chain.transfer = make_transfer(wallet);
  chain.swap = make_swap(wallet);
  chain.loan_contract = make_loan_contract(wallet);
  chain.storage = make_storage(wallet);
  add_known_keys(chain);
  add_campaigns(chain);

  ChainTransaction earning_transfer = chain.transfer;
  // Half of the transfer's fee of 2500000. The earning is set on a copy, so it shows in the
  // history while chain.transfer stays without it.
  earning_transfer.earnings = {miner_earning(1, "BVTC", 0, 1250000)};
  chain.history = {earning_transfer, chain.swap, chain.loan_contract, chain.storage};
  // The start must equal the time in make_loan_contract. Nothing is paid or pending, so the full
  // 105000000000 remains.
  const std::string contract = loan_contract_text(chain, kChainTime - 1200, 0, 0);
  chain.loan_contracts[chain.loan_contract.txid] = contract;

  auto& r = chain.replies;
  fill_common_replies(chain);
  r[31] = token_list(chain);
  r[32] = nft_list(chain);
  r[35] = token_details(chain, chain.swap);
  r[36] = kitty_details(chain, chain.transfer);
  chain.nft_records[{"KITTY", 3}] = r[36];
  r[37] = text_bytes("contract_1:\n" + contract);
  // An empty answer, as this wallet has no vanity name.
  r[40] = {};
  r[48] = token_catalog(chain, chain.swap);
  return chain;
}

ChainScenario make_storage_chain_scenario(std::string_view wallet) {
  ChainScenario chain = make_chain_scenario(wallet);
  AddressDataBuilder(chain).build();
  // Enough for a storage key of its own (500 coins) and the records written under it.
  Bytes rows;
  // The tuple spells out its integer types because append_le writes as many bytes as the type has.
  for (const auto& [asset, series, balance] :
       std::vector<std::tuple<std::string, std::uint32_t, std::uint64_t>>{
           {"BVTC", 0, 250000000000}, {"TOKA", 0, 4000}, {"KITTY", 3, kNftItem}}) {
    append_text(rows, asset, 15);
    append_le(rows, series);
    append_le(rows, balance);
  }
  chain.replies[23] = rows;
  // fill_common_replies copied the history before the storage records were added, so both lists
  // are made again.
  chain.replies[44] = newest_first(chain.history);
  chain.replies[46] = chain.replies[44];
  return chain;
}

// Puts any number of plain incoming transfers in front of the small chain's history. Just the
// history grows; the replies stay as make_chain_scenario left them.
ChainScenario make_transfers_chain_scenario(std::string_view wallet, std::size_t transfers) {
  ChainScenario chain = make_chain_scenario(wallet);
  std::vector<ChainTransaction> listed;
  listed.reserve(transfers + chain.history.size());
  std::string signature;
  for (std::size_t i = 0; i < transfers; ++i) {
    // The times are one second apart and end before the small chain begins: three transfers get
    // kChainTime - 7203, - 7202 and - 7201. Time and amount both vary with i, so the hashes
    // differ.
    const auto record = core::new_unsigned_transfer(
        2, static_cast<std::uint32_t>(kChainTime - 7200 - (transfers - i)), 100000000 + i,
        padded("BVTC", 15), 0, kChainCounterparty, wallet, 1000000);
    const std::string hash = core::hash_unsigned_transfer(record);
    // Signing is done once and the result reused, which keeps long lists cheap. The signature
    // therefore belongs to the first record's hash alone.
    if (signature.empty()) signature = sign(hash);
    listed.push_back(
        transaction(core::new_signed_transfer(record, signature), hash, kChainHeight - 10));
  }
  // The transfers share block kChainHeight - 10, below the small chain's blocks, so appending its
  // history keeps the list oldest first.
  listed.insert(listed.end(), chain.history.begin(), chain.history.end());
  chain.history = std::move(listed);
  return chain;
}

ChainScenario make_busy_chain_scenario(std::string_view wallet) {
  return BusyChainBuilder(wallet).build();
}

// Scripts one payload for each code in replies. Tables such as campaign_records and loan_contracts
// are not passed on here, so answers that depend on a request's parameters need a script of their
// own.
void serve_chain_scenario(TestNode& node, const ChainScenario& scenario) {
  for (const auto& [code, payload] : scenario.replies) {
    node.answer_code(code, NodeScript{.payload = payload});
  }
}

}  // namespace brevane::app::testing
