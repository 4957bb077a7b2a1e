// The wallet file reader over any bytes: an accepted file written out again reads back equal,
// and the written text is itself the canonical file (writing it once more changes nothing).
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "wallets/wallet_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brevane;
  const auto wallet = core::deserialize_saved_wallet(core::ByteView(data, size));
  if (!wallet) {
    FUZZ_CHECK(!wallet.error().empty());
    return 0;
  }
  const std::string text = core::serialize_saved_wallet(*wallet);
  const auto again = core::deserialize_saved_wallet(core::as_bytes(text));
  FUZZ_CHECK(again && *again == *wallet);
  FUZZ_CHECK(core::serialize_saved_wallet(*again) == text);
  return 0;
}
