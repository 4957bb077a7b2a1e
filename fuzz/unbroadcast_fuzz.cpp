// Saved transaction files: the first byte picks the active wallet (none, a sample address, or the
// address in one of the file's own text members), the rest is the file's text. An accepted text
// writes out in the saved form and reads back to the same value (and that form is stable); the
// review of any value writes out as valid JSON; a file name the name rule accepts stays directly
// inside the folder.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "commands/unbroadcast_files.h"
#include "commands/unbroadcast_review.h"
#include "common/utf8.h"
#include "fuzz_check.h"
#include "views/view_writer.h"

namespace {

using namespace brevane;

std::optional<std::string> active_address(std::uint8_t choice, const nlohmann::ordered_json& tx) {
  if (choice == 0) return std::nullopt;
  if (choice == 1) return "00112233445566778899aabbccddeeff00112233.bvtc";
  std::vector<std::string> texts;
  if (tx.is_object()) {
    for (const auto& [key, member] : tx.items()) {
      if (member.is_string()) texts.push_back(member.get<std::string>());
    }
  }
  if (texts.empty()) return std::nullopt;
  return texts[choice % texts.size()];
}

void check_name(std::string_view name) {
  const auto checked = app::validate_transaction_file_name(name);
  if (!checked) return;
  FUZZ_CHECK(checked->find_first_of("/\\:") == std::string::npos);
  FUZZ_CHECK(checked->find("..") == std::string::npos);
  FUZZ_CHECK(core::ascii_lower(*checked).ends_with(".json"));
  const std::string path = app::join_unbroadcast_path("/saved/unbroadcast", *checked);
  FUZZ_CHECK(path == "/saved/unbroadcast/" + *checked);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const std::uint8_t choice = in.byte();
  const std::string_view text = in.rest_text();
  check_name(text);
  if (!core::is_valid_utf8(text)) return 0;
  const auto value = app::parse_unbroadcast_text(text);
  if (!value) {
    FUZZ_CHECK(value.error().starts_with("Unable to parse unbroadcast transaction JSON: "));
    return 0;
  }
  const auto saved = app::unbroadcast_file_text(*value);
  FUZZ_CHECK(saved.has_value());
  const auto again = app::parse_unbroadcast_text(*saved);
  FUZZ_CHECK(again && *again == *value);
  FUZZ_CHECK(app::unbroadcast_file_text(*again) == *saved);

  // A sample public key: the own-signature check runs on whatever the file holds.
  const auto address = active_address(choice, *value);
  const auto wallet = address ? std::optional<app::ReviewingWallet>(
                                    app::ReviewingWallet{*address, std::string(1794, 'a')})
                              : std::nullopt;
  const auto review = app::review_unbroadcast_transaction("saved.json", *value, wallet);
  std::string out;
  core::write_view_value(out, review);
  FUZZ_CHECK(nlohmann::ordered_json::accept(out));
  return 0;
}
