/*
 * Checks the form of a standalone NFT or a collection and signs the resulting record. The numeric
 * choices are judged first, then the name, the item text, the description and the fee, so the
 * first fault found decides the message. Later checks lean on earlier ones: the collection rule
 * for ownership assumes both codes are already known to be 0 or 1. The record is filled with the
 * checked texts, not with the raw form fields.
 */
#include "wallet_app/builders/create_nft_builder.h"

#include "blocks/nft.h"
#include "common/utf8.h"
#include "config/network_settings.h"
#include "wallet_app/builders/builder_common.h"
#include "wallet_app/ipfs_cid.h"
#include "wallet_app/signing_unlock.h"
#include "wallet_app/validators.h"

namespace brevane::app {
namespace {

// Gives literals and built strings the same std::string error type, so each check can return in
// one short form.
std::unexpected<std::string> fail(std::string message) {
  return std::unexpected(std::move(message));
}

// The identifier part of an item text: what follows the first "/ipfs/", or the whole text.
std::string_view cid_part(std::string_view item) {
  // The result is a view into the given text and must not outlive it. "x/ipfs/abc/1" gives
  // "abc/1", and a bare "abc" gives "abc".
  constexpr std::string_view kIpfs = "/ipfs/";
  const auto at = item.find(kIpfs);
  return at == std::string_view::npos ? item : item.substr(at + kIpfs.size());
}

}  // namespace

std::expected<nlohmann::ordered_json, std::string> build_create_nft_transaction(
    WalletState& state, const CreateNftForm& form) {
  auto signer = unlock_active_wallet_for_signing(state, form.wallet_key);
  if (!signer) return fail(signer.error());

  // Series 0 is a standalone NFT and 1 a collection. The two count rules below leave exactly 1 for
  // the former and 2 or more for the latter, so a count of 0 is refused for both.
  if (form.series > 1) return fail("NFT type must be standalone or collection.");
  if (form.series == 1 && form.count < 2)
    return fail("An NFT collection must contain at least 2 items.");
  if (form.series == 0 && form.count != 1) return fail("A standalone NFT must have a count of 1.");
  if (form.ownership_type > 1) return fail("Ownership type must be indivisible or fractional.");
  // Both codes are 0 or 1 by now, which leaves this pair as the one refused combination: a
  // standalone NFT may be fractional, a collection may not.
  if (form.series == 1 && form.ownership_type == 1) {
    return fail("NFT/RWA collections must use indivisible ownership.");
  }

  auto name = normalize_token_ticker_text(form.nft_name);
  // The normaliser is shared with token tickers and its text speaks of a ticker, so a message
  // about the NFT name is given in its place.
  if (!name) return fail("NFT name must normalize to 3-15 alphanumeric characters.");
  auto base = core::base_coin_ticker();
  if (!base) return fail(base.error());
  if (is_base_coin_asset(*name, *base)) return fail("NFT name is reserved for the base coin.");

  const auto item = core::trim_unicode(form.item_ipfs);
  const auto cid = cid_part(item);
  // The length is tested first, so the identifier check is given at least two characters.
  if (cid.size() < 2 || !is_valid_ipfs_cid(cid)) return fail("Enter a valid IPFS CID.");
  // The whole trimmed item is checked and recorded, not just the identifier. A path in front of
  // "/ipfs/" therefore stays in the record and is part of the text held to the limit of 100.
  auto ipfs = check_ascii_text_field(item, 100, "IPFS CID");
  if (!ipfs) return fail(ipfs.error());
  auto desc = check_optional_ascii_text_field(form.description, 100, "NFT description");
  if (!desc) return fail(desc.error());

  auto fee = parse_u64_text(form.txfee, "Create NFT fee");
  if (!fee) return fail(fee.error());
  if (auto low = fee_at_least(*fee, kCreateNftMinimumFee, "Create NFT fee")) return fail(*low);

  const auto record =
      core::new_unsigned_create_nft(core::kind_code(core::TransactionKind::kCreateNft),
                                    transaction_time_now(), signer->short_address, form.series,
                                    form.ownership_type, *name, *ipfs, form.count, *desc, *fee);
  const auto hash = core::hash_unsigned_create_nft(record);
  auto signature = core::sign_transaction_hash(hash, signer->private_key.view(),
                                               "Failed to sign create-NFT transaction: ");
  if (!signature) return fail(signature.error());
  return flat_signed_json(core::unsigned_create_nft_to_value(record), hash, *signature);
}

}  // namespace brevane::app
