/*
 * Turns finished view records into the JSON text that commands answer with. Writers hand their
 * view to serialize_view, which walks its for_each_field list, so keys and their order are changed
 * there, not here. The wallet backup alone builds its text itself, because its buffer must not
 * grow once secrets are in it.
 */
#include "views/command_views.h"

namespace brevane::core {

std::string serialize_wallet_summary(const WalletSummaryView& view) {
  return serialize_view(view);
}
std::string serialize_wallet_summary(const std::optional<WalletSummaryView>& view) {
  return serialize_view(view);
}
std::string serialize_collateral_status(const CollateralStatusView& view) {
  return serialize_view(view);
}
std::string serialize_issue_token_details(const IssueTokenDetailsView& view) {
  return serialize_view(view);
}
std::string serialize_registration_status(const RegistrationStatusView& view) {
  return serialize_view(view);
}
// The review's fields and the transaction land in one flat object, because the view passes the
// same callback on to its file member.
std::string serialize_unbroadcast_transaction_result(const UnbroadcastTransactionView& view) {
  return serialize_view(view);
}
std::string serialize_unbroadcast_transaction_result(
    const std::optional<UnbroadcastTransactionView>& view) {
  return serialize_view(view);
}
// transaction_bytes comes out as an array of numbers: bytes 02 and ff give [2,255].
std::string serialize_transaction_lookup(const TransactionLookupView& view) {
  return serialize_view(view);
}
// Unlike the flat form above, review is a nested object beside file_path.
std::string serialize_saved_offer(const SavedOfferView& view) {
  return serialize_view(view);
}
std::string serialize_network_info(const NetworkInfoView& view) {
  return serialize_view(view);
}
std::string serialize_gui_settings_view(const GuiSettingsView& view) {
  return serialize_view(view);
}
std::string serialize_wallet_backup(const WalletBackupView& view) {
  // Keys, quotes and separators take under 128 characters; an escaped character at most six.
  std::size_t capacity = 128 + view.wallet_name.size() + view.short_address.size() +
                         view.vanity_address.value_or("").size() + view.public_key.size();
  // A 64-character private key and a 10-character encryption key add 6 * 74 = 444.
  capacity += 6 * (view.private_key.size() + view.encryption_key.size());
  std::string out;
  // Must precede write_view: a string that outgrows its buffer frees the old one with its text
  // still inside. serialize_view reserves only 128.
  out.reserve(capacity);
  write_view(out, view);
  return out;
}
std::string serialize_marketing_history(const MarketingHistoryView& view) {
  return serialize_view(view);
}
std::string serialize_nft_cache_entry(const NftCacheEntryView& view) {
  return serialize_view(view);
}
std::string serialize_nft_cache_entry(const std::optional<NftCacheEntryView>& view) {
  return serialize_view(view);
}
std::string serialize_vanity_availability(const VanityAvailabilityView& view) {
  return serialize_view(view);
}
std::string serialize_app_status(const AppStatusView& view) {
  return serialize_view(view);
}
std::string serialize_broadcast_result(const BroadcastResultView& view) {
  return serialize_view(view);
}
std::string serialize_nft_details(const NftDetailsView& view) {
  return serialize_view(view);
}

}  // namespace brevane::core
