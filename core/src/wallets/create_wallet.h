#pragma once
// Making a brand-new wallet in memory.
#include <expected>
#include <string>

#include "wallets/wallet_file.h"

namespace brevane::core {

// Fresh keys passing the wallet key rule, their short address, and the private key encrypted
// with the argument's wallet key and drawn into a wallet image (the result's wallet_image). Only
// `wallet_key` of the argument is read. Fails only on a broken invariant (key generation,
// "Failed to derive short address from generated wallet", "Failed to encode generated short
// address", "Failed to encrypt generated private key", "Failed to create image").
std::expected<WalletRecord, std::string> generate_wallet(const WalletRecord& request);

}  // namespace brevane::core
