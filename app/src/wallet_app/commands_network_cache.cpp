#include "wallet_app/commands_network_cache.h"

#include "wallet_app/ipfs_metadata.h"
#include "wallet_app/local_stores.h"
#include "wallet_app/nft_cache.h"

namespace brevane::app {

void register_store_commands(CommandRegistry& registry) {
  registry.add<&read_local_transaction_cache>();
  registry.add<&write_local_transaction_cache>();
  registry.add<&read_local_transaction_index>();
  registry.add<&write_local_transaction_index>();
  registry.add<&read_local_transaction_record>();
  registry.add<&write_local_transaction_record>();
  registry.add<&read_address_book>();
  registry.add<&write_address_book>();
  registry.add<&read_storage_labels>();
  registry.add<&write_storage_labels>();
  registry.add<&clear_wallet_cache>();
  registry.add<&save_history_export>();
  registry.add<&write_nft_cache>();
  registry.add<&read_nft_cache>();
  registry.add<&prune_nft_cache>();
  registry.add<&fetch_ipfs_metadata>();
}

}  // namespace brevane::app
