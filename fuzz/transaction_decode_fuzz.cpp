// The binary transaction decoder and the per-kind record readers over node bytes: every kind
// code, any length. Accepted bytes go back to the same bytes through the record writer and,
// where the kind is writable, through its flat JSON and the binary writer, unless the reader
// normalised them (ill-formed UTF-8 text, an upper-case vanity name).
#include <cstddef>
#include <cstdint>

#include "record_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brevane;
  const core::ByteView bytes(data, size);
  if (bytes.empty() || !core::transaction_kind_from_byte(bytes[0])) {
    const auto decoded = core::decode_transaction(bytes);
    FUZZ_CHECK(!decoded);
    return 0;
  }
  fuzz::check_binary_transaction(bytes);
  return 0;
}
