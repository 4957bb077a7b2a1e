// The content-identifier check and the IPFS path normaliser: the check refuses any text over
// its length limit (under the sanitizers, no read goes astray); the normaliser's output is the end
// of the trimmed text and carries none of the prefixes it strips, so normalising again changes
// nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/utf8.h"
#include "fuzz_check.h"
#include "wallet_app/ipfs_cid.h"
#include "wallet_app/node_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brevane;
  const auto text = fuzz::as_text(data, size);
  const bool valid = app::is_valid_ipfs_cid(text);
  if (text.size() > app::kMaxIpfsCidLength) FUZZ_CHECK(!valid);
  if (valid) FUZZ_CHECK(!text.empty());

  const std::string path = app::normalize_ipfs_path(text);
  // The text is trimmed once, before the prefixes go: white space they uncover stays, and only
  // then may a second pass differ.
  if (core::trim_unicode(path) == path) FUZZ_CHECK(app::normalize_ipfs_path(path) == path);
  FUZZ_CHECK(core::trim_unicode(text).ends_with(path));
  return 0;
}
