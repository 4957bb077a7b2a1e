#pragma once
// Kind 4: a signed create-NFT transaction (one standalone NFT or a collection) of the active
// wallet, as flat signed JSON.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "wallet_app/wallet_state.h"

namespace brevane::app {

// What a create-NFT transaction takes: the arguments of its commands, in reading order.
struct CreateNftForm {
  std::optional<core::SecretString> wallet_key{};
  std::uint8_t series = 0;
  std::uint8_t ownership_type = 0;
  std::string nft_name{};
  std::string item_ipfs{};
  std::uint32_t count = 0;
  std::string description{};
  std::string txfee{};
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("series", series);
    f("ownershipType", ownership_type);
    f("nftName", nft_name);
    f("itemIpfs", item_ipfs);
    f("count", count);
    f("description", description);
    f("txfee", txfee);
  }
};

inline constexpr std::uint64_t kCreateNftMinimumFee = 50000000;

// Unlocks the wallet, then checks in order: mint type, count, ownership, collection ownership,
// name, base-coin name, content identifier, IPFS text, description, fee and minimum fee. Failures:
// the unlock's, "NFT type must be standalone or collection.", "An NFT collection must contain at
// least 2 items.", "A standalone NFT must have a count of 1.", "Ownership type must be
// indivisible or fractional.", "NFT/RWA collections must use indivisible ownership.", "NFT name
// must normalize to 3-15 alphanumeric characters.", "NFT name is reserved for the base coin.",
// "Enter a valid IPFS CID.", the "IPFS CID" and "NFT description" field texts, "Create NFT fee
// must be an unsigned atomic value.", "Create NFT fee is below the minimum required fee of
// 50000000.", "Failed to sign create-NFT transaction: <cause>".
std::expected<nlohmann::ordered_json, std::string> build_create_nft_transaction(
    WalletState& state, const CreateNftForm& form);

}  // namespace brevane::app
