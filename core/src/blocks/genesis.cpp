/*
 * Passes genesis records to the generic JSON builder; it has no hash or compact text function.
 */
#include "blocks/genesis.h"

#include "blocks/record_json.h"

namespace brevane::core {

nlohmann::ordered_json unsigned_genesis_to_value(const UnsignedGenesisTransaction& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json genesis_transaction_to_value(const GenesisTransaction& record) {
  return record_to_value_infallible(record);
}

}  // namespace brevane::core
