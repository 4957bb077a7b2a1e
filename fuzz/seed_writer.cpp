// Writes the starting corpus of every fuzz target into <folder>/<target>/ from the project's own
// writers: every transaction kind's bytes and flat JSON, the node replies in their layouts, the
// settings template, the fixture wallets, wallet images, and every command's argument object.
// The folder is emptied first, so each run starts from the same seeds.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "blocks/record_binary.h"
#include "command_contract/command_table.h"
#include "commands/unbroadcast_files.h"
#include "common/base64.h"
#include "common/bytes.h"
#include "common/hex.h"
#include "common/u128.h"
#include "encryption/images.h"
#include "record_samples.h"
#include "reply_bytes.h"
#include "seeds.h"
#include "standalone_tools/transaction_creator.h"
#include "views/view_writer.h"
#include "wallet_app/gui_settings.h"
#include "wallet_app/history_index.h"
#include "wallet_app/runtime_settings.h"
#include "wallets/wallet_file.h"

namespace brevane::fuzz {
namespace {

namespace fs = std::filesystem;

// Each literal becomes one seed file, so a new edge case is just one more list entry. The first
// argument to the sink names the target's folder.
void write_common_seeds(SeedSink& sink) {
  // The values sit on the edges of signed and unsigned bytes, with two printable letters at the
  // end.
  const core::Bytes sample = {0x00, 0x01, 0x7f, 0x80, 0xfe, 0xff, 'B', 'V'};
  // The bound is inclusive, so n runs from 0 to 8 and the first prefix is empty. These lengths
  // cover every remainder modulo 3 and so every base64 padding: one byte gives "AA==", two give
  // "AAE=", three need none.
  for (std::size_t n = 0; n <= sample.size(); ++n) {
    const core::ByteView head(sample.data(), n);
    sink.text("base64", core::base64_encode(head));
    sink.text("hex", core::hex_encode(head));
  }
  // Upper-case and lower-case digits in one text.
  sink.text("hex", "00AAbbFF");
  // The first text mixes two-, three- and four-byte sequences. The second has a U+3000 space
  // before its word and a no-break space after it. The last three are ill-formed: an encoded
  // surrogate (U+D800), a two-byte form of '/', and a code point just past U+10FFFF.
  for (const std::string_view t :
       {"plain", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\xb0", "\xe3\x80\x80 trimmed\xc2\xa0",
        "\xed\xa0\x80 surrogate", "\xc0\xaf overlong", "\xf4\x90\x80\x80 too high"}) {
    sink.text("utf8", t);
  }
  // These sit on integer limits: both 128-bit extremes, the lowest signed byte, 2^64 (one more
  // than 64 unsigned bits hold), and the highest 16-bit value behind leading zeros.
  for (const std::string& t :
       {core::u128_to_string(core::kU128Max), core::i128_to_string(core::kI128Min),
        std::string("+0"), std::string("-128"), std::string("18446744073709551616"),
        std::string("0065535")}) {
    sink.text("decimal", t);
  }
  // With eight decimals, 184467440737.09551615 is 2^64 - 1 smallest units, while 1E-9 is a tenth
  // of one such unit. The rest try spaces, exponents, signs and the non-finite names.
  for (const std::string_view t : {"1", "0.00000001", " 12.5 ", "1e3", "184467440737.09551615",
                                   "inf", "NaN", "-0", "+.5", "1E-9"}) {
    sink.text("coin_value", t);
  }
  for (const std::string_view t :
       {"127.0.0.1:50050", "[::1]:8080", "::ffff:192.168.1.2", "fe80::1:2:3:4", "1:2:3:4:5:6:7:8",
        "[2001:db8::10.0.0.1]:+65535", "10.0.0.255"}) {
    sink.text("ip_socket", t);
  }
}

// Every kind's bytes (decoder) and, where it has one, its flat JSON (writer).
void write_transaction_seeds(SeedSink& sink) {
  // The kind is a run-time value but the record type is a template argument, so
  // with_signed_record_type turns one into the other and the lambda is compiled for each type.
  for (const auto& info : core::kTransactionKinds) {
    core::with_signed_record_type(info.kind, [&]<class S>(std::type_identity<S>) {
      const S s = core::samples::sample<S>();
      const auto code = core::kind_code(info.kind);
      // Codes 0 and 1 get a decoder seed straight from the record and no flat JSON. The return
      // leaves the lambda only, and the loop goes on with the next kind.
      if (code <= 1) {
        sink.bytes("transaction_decode", *core::record_to_bytes(s));
        return 0;
      }
      nlohmann::ordered_json flat;
      // The test has to be made at compile time: with a plain if, both helpers would be
      // instantiated for every record type.
      if constexpr (core::kind_code(core::RecordFields<S>::kind) >= 200) {
        flat = core::samples::flat_of_write_only(s);
      } else {
        flat = core::samples::flat_of(s);
      }
      sink.text("transaction_writer", flat.dump());
      // A saved file of the transaction, reviewed with no wallet and with its own sender.
      if (const auto saved = app::unbroadcast_file_text(flat)) {
        // The count constructor is needed for the leading byte, since a literal "\0" would convert
        // to an empty string.
        sink.text("unbroadcast", std::string(1, '\0') + *saved);
        sink.text("unbroadcast", std::string(1, '\2') + *saved);
      } else {
        sink.fail("kind " + std::to_string(code) + ": " + saved.error());
      }
      // The bytes come from the flat JSON, not from the record directly, so a sample that the JSON
      // writer refuses shows up here as a failure.
      if (const auto bytes = core::transaction_to_bytes(flat)) {
        sink.bytes("transaction_decode", *bytes);
      } else {
        sink.fail("kind " + std::to_string(code) + ": " + bytes.error());
      }
      return 0;
    });
  }
}

using Reply = brevane::testing::ReplyBytes;

// One reply per decoder (the first byte picks it), plus a node error text.
void write_reply_seeds(SeedSink& sink) {
  sink.bytes("node_replies", Reply(0)
                                 .le(3, 1)
                                 .text("testnet", 7)
                                 .le(1700000000, 4)
                                 .text("B", 1)
                                 .le(12345, 4)
                                 .le(~0ull, 8)
                                 .le(77, 4)
                                 .le(5, 4)
                                 .le(9, 8)
                                 .bytes);
  sink.bytes(
      "node_replies",
      Reply(1).text("BVC", 15).le(0, 4).le(~0ull, 8).text("ART", 15).le(7, 4).le(0, 8).bytes);
  // The target reads a 32-bit limit before the reply, so the 2 after the selector is that limit.
  // In the first row the number 3 precedes three single bytes and 0 precedes nothing; in the
  // second row 1 precedes one byte and another 1 precedes one entry. Keep those numbers in step
  // when changing a row.
  Reply latest(2);
  latest.le(2, 4);
  latest.fill(0xab, 32).le(9, 4).le(3, 4).le(2, 1).le(5, 1).le(6, 1).le(0, 4);
  latest.fill(0xcd, 32)
      .le(10, 4)
      .le(1, 4)
      .le(7, 1)
      .le(1, 4)
      .le(1, 1)
      .text("BVTC", 15)
      .le(0, 4)
      .le(42, 8);
  sink.bytes("node_replies", latest.bytes);
  Reply marketing(3);
  marketing.le(0, 8).le(1, 8).le(2, 8).le(3, 8).le(~0ull, 8).le(1, 4);
  marketing.le(2, 1)
      .fill(0x0f, 32)
      .le(0, 4)
      .le(99, 4)
      .le(7, 8)
      .text("banner", 6)
      .text("shoes", 40)
      .text("Buy shoes", 100)
      .le(1, 1)
      .le(2, 1)
      .le(300, 2)
      .le(65535, 2);
  sink.bytes("node_replies", marketing.bytes);
  Reply catalog(4);
  // The leading 2 matches the two tickers of the loop below, so a further ticker needs a higher
  // number here.
  catalog.le(2, 4);
  for (const char* ticker : {"GOLD", ""}) {
    catalog.text(ticker, 15)
        .fill(0xaa, 32)
        .address(0x11, 2)
        .le(5, 4)
        .le(100, 8)
        .le(90, 8)
        .le(10, 8)
        .le(3, 4)
        .le(1, 1);
  }
  sink.bytes("node_replies", catalog.bytes);
  Reply nft(5);
  nft.text("ART", 15)
      .le(0, 4)
      .fill(0x22, 32)
      .address(0x33, 1)
      .text("ipfs://Qm/", 100)
      .address(0x44, 2)
      .le(9, 4);
  nft.fill(0x55, 32)
      .le(8, 4)
      .le(4, 1)
      .le(9, 1)
      .fill(0, 22)
      .address(0x66, 7)
      .text("BVTC", 15)
      .le(0, 4)
      .le(1, 8);
  sink.bytes("node_replies", nft.bytes);
  // The rows are out of order on purpose: "Alpha" comes last but sorts before "gold", which gives
  // the target's order check something to verify.
  Reply tokens(6);
  tokens.text("gold", 15).text(std::string(64, 'a'), 64).text("", 15).text("x", 64);
  tokens.text("Alpha", 15).text(std::string(64, 'b'), 64);
  sink.bytes("node_replies", tokens.bytes);
  Reply nfts(7);
  // "ART" and "art" are equal once lower-cased and the rest of their rows is identical, so they
  // reach the tie case of the target's order check.
  for (const char* name : {"ART", "", "art"}) {
    nfts.fill(0x21, 32).text(name, 15).le(3, 4).le(1, 1).le(500, 8);
  }
  sink.bytes("node_replies", nfts.bytes);
  // A line stands before the first contract heading, and both contracts below carry the same
  // heading.
  std::string contracts = "ignored=1\n";
  // The two contracts differ only in who lends and who borrows. Their sums agree: 3 payments of
  // 400 make the 1200 paid, with nothing pending or remaining.
  for (const char* role : {"lender=L\nborrower=B\n", "lender=B\nborrower=L\n"}) {
    contracts += "contract_1:\ncontract=c1\nstatus=active\nstart_timestamp=1700000000\n";
    contracts += role;
    contracts += "coin_loaned=BVTC\nloaned_count_atomic=1000\ncollateral=ART_1\n";
    contracts += "collateral_count_atomic=1\npayment_type=m\nnumber_of_payments=3\n";
    contracts += "payment_value_atomic=400\nmax_late_payments=1\nmax_late_value_atomic=0\n";
    contracts += "total_value_paid_atomic=1200\npending_value_atomic=0\n";
    contracts += "remaining_balance_atomic=0\nremaining_after_pending_atomic=0\n";
  }
  // One moment lies before the contracts' start of 1700000000, the other 100000000 seconds after
  // it. The target reads the moment ahead of the reply, so it is written first.
  for (const std::uint32_t now : {0u, 1800000000u}) {
    Reply loans(8);
    loans.le(now, 4);
    loans.bytes.insert(loans.bytes.end(), contracts.begin(), contracts.end());
    sink.bytes("node_replies", loans.bytes);
  }
  sink.bytes("node_replies", core::as_bytes("\x04error: busy"));
}

// A file that cannot be opened gives an empty string and no error, so callers must test for that.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_wallet_seeds(SeedSink& sink) {
  for (const char* name : {"alpha.wallet", "bravo.wallet", "charlie.wallet"}) {
    const std::string text = read_file(fs::path(BREVANE_FIXTURE_DIR) / "wallets" / name);
    // A missing fixture does not stop the run; it only makes the program end with a failure code.
    if (text.empty()) sink.fail(std::string("no fixture wallet ") + name);
    sink.text("wallet_file", text);
  }
  // Small ones too, so that most of a run is spent on the syntax.
  const core::SavedWallet small{"ab73b47dd08065657bfea0790eb6d1e474a16c18.bvtc",
                                std::string(15, ' ') + "alice.bvtc", std::string(16, 'a'), "QUJD"};
  sink.text("wallet_file", core::serialize_saved_wallet(small));
  sink.text("wallet_file", core::serialize_saved_wallet({"a.bvtc", std::nullopt, "09", ""}));
  sink.text("wallet_file", R"(["a.bvtc", null, "0900", "QUJD"])");
}

void write_ipfs_seeds(SeedSink& sink) {
  // The bare identifiers differ in their text encoding, which the first letter tells: b is base32,
  // f is hex, z is base58 and k is base36, while the Qm form has no such prefix. The last two
  // texts repeat the ipfs prefix.
  for (const std::string_view t :
       {"QmTpNcvzawGmqZc8cNdzY9opPHyqmAXPWdZnkpnQDoMLHd",
        "bafybeicrmsavcgzu7tlfuifo3ptvziy5xzqoepxpdg5lwsvugqlu5rkoga",
        "f01701220516481511b34fcd65a20aedbe75ca31dbe60e23eef19babb4ab434174ec54e30",
        "zdj7WauczN4SQkNiGv4M7bcQXeP1WBHUhwXNwyKRdB53EvETZ",
        "k2jmtxte52p1so1wdlwv5kl0mpedq5vbo067nhzxosqj1tpa806atqnk",
        "ipfs://ipfs/QmTpNcvzawGmqZc8cNdzY9opPHyqmAXPWdZnkpnQDoMLHd/meta.json", "/ipfs/ipfs:/x"}) {
    sink.text("ipfs", t);
  }
}

// Selector 0: store documents; 1: an NFT entry (record, NUL, image); 2 and up: metadata bodies.
void write_store_seeds(SeedSink& sink) {
  // Building the selector by count keeps a zero byte, and the view carries its length, so a NUL
  // inside the rest survives too.
  const auto with = [](char selector, std::string_view rest) {
    return std::string(1, selector) + std::string(rest);
  };
  // Among these are the largest unsigned 128-bit number, a fraction with more digits than a double
  // keeps, an escaped surrogate pair, a repeated key, a bare file name and a byte that is not
  // valid UTF-8.
  for (
      const std::string_view doc :
      {R"({"transactions":[{"txid":"ab","amount":340282366920938463463374607431768211455}],"next":2})",
       R"([{"name":"Alice","address":"ab73b47dd08065657bfea0790eb6d1e474a16c18.bvtc"}])",
       R"({"b":1.000000000000000000001,"a":[],"c":{},"d":"\u00e9\ud83d\ude00"})", "00000001.json",
       "{\"a\":1,\"a\":2}", "[[[[[]]]]]", "{\"x\":\xff}"}) {
    sink.text("local_stores", with('\0', doc));
  }
  // The NUL is added as a separate string because a literal converted to std::string ends at its
  // first zero byte. For the same reason the image bytes after it must contain none.
  sink.text(
      "local_stores",
      with(
          '\1',
          std::string(
              R"({"detail":{"nft_name":"art","series":1},"metadata":{"name":"A"},"image_mime":"image/webp"})") +
              std::string(1, '\0') + "RIFF\x10\x01\x02\x03WEBPVP8 "));
  sink.text("local_stores", with('\1', std::string("{\"detail\":null}") + std::string(1, '\0')));
  // Steps of 3 from 2 up to 23 give eight selectors, all with remainder 2 modulo 3. The body holds
  // bytes that are not valid UTF-8 and a number too large for 64 bits.
  for (char charset = 2; charset < 2 + 3 * 8; charset += 3) {
    sink.text("local_stores",
              with(charset, "{\"name\":\"caf\xe9 \x80\",\"n\":12345678901234567890123}"));
  }
}

// History indexes as the sync's append writes them (from the index's own writer), and as the
// page writes other shapes.
void write_history_index_seeds(SeedSink& sink) {
  auto index = brevane::app::parse_history_index("");
  if (!index) return;
  sink.text("history_index", index->stored_text());
  // The ids are two of 64 characters and a short one, with a small, a larger and a negative kind.
  // Results are dropped, so a refused append does not stop the seeds.
  const std::string hex(64, 'a');
  (void)index->append(hex, 2);
  (void)index->append("short", 100);
  (void)index->append(std::string(63, 'b') + "c", -7);
  index->set_synced_at("2026-01-01T00:00:00.000Z");
  index->set_last_checked_at("2026-01-01T00:00:01.000Z");
  sink.text("history_index", index->stored_text());
  sink.text("history_index", index->page_json());
  // A hand-written shape the appends above do not make: a repeated id, list entries that are not
  // text, and a type given as a string.
  sink.text("history_index",
            R"({"ordered_txids":["a","a",["x"],{"y":1},7],"txid_to_file":{"a":"x.json"},)"
            R"("txid_to_type":{"a":"12"},"updated_at":"T"})");
}

void write_image_seeds(SeedSink& sink) {
  for (const char* mode : {"h", "v", "h2", "v2"}) {
    const auto image = palette_lock::encrypt_image("QUJDRA==" + std::string(mode), mode, "-");
    // Decoding runs only if encryption gave an image, so the one test below covers both failures.
    // The target gets the decoded bytes, not the base64 text.
    const auto bytes = image ? core::base64_decode(*image) : std::nullopt;
    if (!bytes) {
      sink.fail(std::string("no wallet image in mode ") + mode);
      continue;
    }
    sink.bytes("wallet_image", *bytes);
  }
}

void write_settings_seeds(SeedSink& sink) {
  const std::string settings =
      app::runtime_settings_template("/home/ann/gui-wallets/gui-runtime", "203.0.113.7", "pw_1");
  sink.text("node_settings", settings);
  // One section and one key appear twice, next to a four-digit hex escape (\x0041 is 'A'), escaped
  // quotes, a value continued on the next line and a CRLF ending.
  sink.text("node_settings",
            "; comment\n[Section]\nkey = \"quoted \\x0041 \\\"text\\\"\"\nplain = a \\\n"
            "  joined\n[Section]\nkey = again\r\n");
  app::GuiSettingsView view;
  view.wallet_path = "/home/ann/gui-wallets/testnet";
  view.default_node = "127.0.0.1:50050";
  view.saved_nodes = {"127.0.0.1:50051", "[::1]:50052"};
  view.ipfs_gateway = "https://ipfs.io/ipfs/";
  view.auto_lock_timeout = "15 minutes";
  view.clipboard_clear_timeout = "60 seconds";
  std::string json;
  core::write_view_value(json, view);
  // The byte 0xff between the INI text and the JSON never occurs in well-formed UTF-8, so it
  // cannot be mistaken for part of either half.
  sink.text("gui_settings", settings + "\xff" + json);
  sink.text("gui_settings",
            "[gui]\nIPFS_GATEWAY = \"\"\n[Piggyback]\nPIGGYBACK_2 = b\nPIGGYBACK_1 = a\n"
            "[Paths]\nWALLET_PATH = 'w'\n\xff" +
                json);
}

// A valid argument object for every command, every argument given.
void write_command_seeds(SeedSink& sink) {
  for (std::size_t i = 0; i < app::kCommandCount; ++i) {
    // Starting from an explicit object makes a command without arguments write "{}" and not
    // "null".
    nlohmann::ordered_json args = nlohmann::ordered_json::object();
    for (const auto& spec : app::command_arguments(i)) {
      auto& value = args[std::string(spec.key)];
      // Indexing by the key has already inserted a null, so an argument type without a case here
      // would stay null in the seed.
      switch (spec.type) {
        case app::ArgType::kText:
        case app::ArgType::kOptionalText:
          value = "text";
          break;
        case app::ArgType::kBoolean:
        case app::ArgType::kOptionalBoolean:
          value = true;
          break;
        case app::ArgType::kU8:
        case app::ArgType::kU16:
        case app::ArgType::kU32:
          value = 7;
          break;
        case app::ArgType::kTextList:
          value = nlohmann::ordered_json::array({"a", "b"});
          break;
        case app::ArgType::kGuiSettings:
        case app::ArgType::kOptionalGuiSettings: {
          // The view goes through its own writer and is parsed back, so the nested object has the
          // keys that writer gives it.
          std::string text;
          core::write_view_value(text, app::GuiSettingsView{});
          value = nlohmann::ordered_json::parse(text);
          break;
        }
      }
    }
    // The command's position is the first byte. One byte tells at most 256 commands apart; beyond
    // that, positions would repeat.
    sink.text("command_args", std::string(1, static_cast<char>(i)) + args.dump());
  }
}

}  // namespace

// Records the failure and returns, so one run reports every problem. The precision argument is
// needed because a string_view need not end in a NUL.
void SeedSink::fail(std::string_view why) {
  std::fprintf(stderr, "seed writer: %.*s\n", static_cast<int>(why.size()), why.data());
  failed_ = true;
}

void SeedSink::bytes(std::string_view target, core::ByteView content) {
  const fs::path folder = root_ / std::string(target);
  // The insert succeeds only on a target's first seed, so the folder is emptied once and later
  // seeds are added to it. A second sink on the same root would delete what the first one wrote.
  if (cleared_.insert(std::string(target)).second) {
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  // Numbers run separately for each target and start at seed-1, so names depend on the order of
  // calls within a target.
  const fs::path file = folder / ("seed-" + std::to_string(++counts_[std::string(target)]));
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(content.data()),
            static_cast<std::streamsize>(content.size()));
  // A file that could not be opened leaves the stream in a failed state, which fails the run
  // without stopping it.
  if (!out) failed_ = true;
}

void SeedSink::text(std::string_view target, std::string_view content) {
  bytes(target, core::as_bytes(content));
}

}  // namespace brevane::fuzz

// No two writers share a target, so their order is free. All of them run even after a failure; the
// exit code is 0 on success, 1 if any seed failed and 2 for wrong usage.
int main(int argc, char** argv) {
  using namespace brevane::fuzz;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  SeedSink sink(argv[1]);
  write_common_seeds(sink);
  write_transaction_seeds(sink);
  write_reply_seeds(sink);
  write_wallet_seeds(sink);
  write_ipfs_seeds(sink);
  write_store_seeds(sink);
  write_history_index_seeds(sink);
  write_image_seeds(sink);
  write_settings_seeds(sink);
  write_command_seeds(sink);
  if (sink.failed()) {
    std::fprintf(stderr, "could not write every seed below %s\n", argv[1]);
    return 1;
  }
  return 0;
}
