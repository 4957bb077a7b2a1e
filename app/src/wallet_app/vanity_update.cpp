#include "wallet_app/vanity_update.h"

#include <optional>
#include <string>

#include "common/atomic_file.h"
#include "common/bytes.h"
#include "common/exact_json.h"
#include "common/utf8.h"
#include "wallet_app/unbroadcast_fields.h"
#include "wallet_app/validators.h"
#include "wallets/load_wallets.h"
#include "wallets/save_wallet.h"
#include "wallets/wallet_file.h"

namespace brevane::app {
namespace {

using Json = nlohmann::ordered_json;

// The wallet file's text with only its vanity address replaced, or nothing when the file is not
// a wallet file of `address`. Other members keep their values and their order.
std::optional<std::string> updated_wallet_text(const std::string& text, std::string_view address,
                                               const std::string& display) {
  auto saved = core::deserialize_saved_wallet(core::as_bytes(text));
  if (!saved) return std::nullopt;
  if (core::trim_unicode(saved->short_address) != address) return std::nullopt;
  Json file;
  try {
    file = Json::parse(text);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  if (file.is_object()) {
    file["vanity_address"] = display;  // replaced in place; appended only when absent
  } else if (file.is_array() && file.size() == 4) {
    file[1] = display;
  } else {
    return std::nullopt;
  }
  // Any other member the file holds is kept, whatever its shape.
  auto updated = core::bounded_pretty_json(file);
  if (!updated) return std::nullopt;
  return std::move(*updated);
}

}  // namespace

void record_broadcast_vanity_address(WalletState& state, const Json& record) {
  if (!record.is_object() || unbroadcast_kind_code(record) != 12) return;
  const auto vanity = record.find("vanity_address");
  const auto address_member = record.find("address");
  if (vanity == record.end() || !vanity->is_string() || address_member == record.end() ||
      !address_member->is_string()) {
    return;
  }
  const auto display = vanity_display_text(vanity->get_ref<const std::string&>());
  if (!display) return;
  const std::string address =
      core::trim_unicode_copy(address_member->get_ref<const std::string&>());

  auto path = state.session.with_lock(
      [&](std::optional<ActiveWallet>& wallet) -> std::optional<std::string> {
        if (!wallet || core::trim_unicode(wallet->keys.short_address) != address)
          return std::nullopt;
        wallet->vanity_address = *display;
        return wallet->wallet_path;
      });
  if (!path || !*path) return;

  auto text = core::read_whole_file(**path, core::kMaxWalletFileBytes);
  if (!text) return;
  const auto updated = updated_wallet_text(*text, address, *display);
  if (!updated) return;
  // The outcome stays silent: the session already shows the new address.
  (void)core::write_wallet_file(**path, *updated, core::WalletWriteMode::kReplace);
}

}  // namespace brevane::app
