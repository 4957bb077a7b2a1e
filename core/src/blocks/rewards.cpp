/*
 * Reward records become JSON by walking their field lists; neither holds a 128-bit value, so the
 * conversion cannot fail.
 */
#include "blocks/rewards.h"

#include "blocks/record_json.h"

namespace brevane::core {

nlohmann::ordered_json unsigned_rewards_to_value(const UnsignedRewardsTransaction& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json rewards_transaction_to_value(const RewardsTransaction& record) {
  return record_to_value_infallible(record);
}

}  // namespace brevane::core
