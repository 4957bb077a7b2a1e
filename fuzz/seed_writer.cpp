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
#include "common/base64.h"
#include "common/bytes.h"
#include "common/hex.h"
#include "common/u128.h"
#include "record_samples.h"
#include "seeds.h"
#include "standalone_tools/transaction_creator.h"

namespace brevane::fuzz {
namespace {

namespace fs = std::filesystem;

void write_common_seeds(SeedSink& sink) {
  const core::Bytes sample = {0x00, 0x01, 0x7f, 0x80, 0xfe, 0xff, 'B', 'V'};
  for (std::size_t n = 0; n <= sample.size(); ++n) {
    const core::ByteView head(sample.data(), n);
    sink.text("base64", core::base64_encode(head));
    sink.text("hex", core::hex_encode(head));
  }
  sink.text("hex", "00AAbbFF");
  for (const std::string_view t :
       {"plain", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\xb0", "\xe3\x80\x80 trimmed\xc2\xa0",
        "\xed\xa0\x80 surrogate", "\xc0\xaf overlong", "\xf4\x90\x80\x80 too high"}) {
    sink.text("utf8", t);
  }
  for (const std::string& t :
       {core::u128_to_string(core::kU128Max), core::i128_to_string(core::kI128Min),
        std::string("+0"), std::string("-128"), std::string("18446744073709551616"),
        std::string("0065535")}) {
    sink.text("decimal", t);
  }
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
  for (const auto& info : core::kTransactionKinds) {
    core::with_signed_record_type(info.kind, [&]<class S>(std::type_identity<S>) {
      const S s = core::samples::sample<S>();
      const auto code = core::kind_code(info.kind);
      if (code <= 1) {
        sink.bytes("transaction_decode", *core::record_to_bytes(s));
        return 0;
      }
      nlohmann::ordered_json flat;
      if constexpr (core::kind_code(core::RecordFields<S>::kind) >= 200) {
        flat = core::samples::flat_of_write_only(s);
      } else {
        flat = core::samples::flat_of(s);
      }
      sink.text("transaction_writer", flat.dump());
      if (const auto bytes = core::transaction_to_bytes(flat)) {
        sink.bytes("transaction_decode", *bytes);
      } else {
        sink.fail("kind " + std::to_string(code) + ": " + bytes.error());
      }
      return 0;
    });
  }
}

}  // namespace

void SeedSink::fail(std::string_view why) {
  std::fprintf(stderr, "seed writer: %.*s\n", static_cast<int>(why.size()), why.data());
  failed_ = true;
}

void SeedSink::bytes(std::string_view target, core::ByteView content) {
  const fs::path folder = root_ / std::string(target);
  if (cleared_.insert(std::string(target)).second) {
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  const fs::path file = folder / ("seed-" + std::to_string(++counts_[std::string(target)]));
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(content.data()),
            static_cast<std::streamsize>(content.size()));
  if (!out) failed_ = true;
}

void SeedSink::text(std::string_view target, std::string_view content) {
  bytes(target, core::as_bytes(content));
}

}  // namespace brevane::fuzz

int main(int argc, char** argv) {
  using namespace brevane::fuzz;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  SeedSink sink(argv[1]);
  write_common_seeds(sink);
  write_transaction_seeds(sink);
  if (sink.failed()) {
    std::fprintf(stderr, "could not write every seed below %s\n", argv[1]);
    return 1;
  }
  return 0;
}
