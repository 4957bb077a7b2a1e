#pragma once
// A wallet's address and key pair, as the session, the signer and the node client hold them.
#include <string>

#include "common/secret.h"

namespace brevane::core {

struct WalletKeys {
  std::string short_address;  // short address text
  std::string public_key;     // Falcon-512 public key, hex
  SecretString private_key;   // Falcon-512 private key, hex
};

}  // namespace brevane::core
