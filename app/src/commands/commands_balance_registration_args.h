#pragma once
// The arguments of the balance and registration commands, in reading order: each struct names its
// row of the command table (`kName`) and lists its arguments once in `for_each_field`.
#include <optional>
#include <string>
#include <string_view>

namespace brevane::app {

struct CheckWalletRegistrationArgs {
  static constexpr std::string_view kName = "check_wallet_registration";
  std::string broadcast_node;
  std::optional<bool> by_person;  // true: the person pressed for it (see RpcLane::kPerson)
  void for_each_field(auto&& f) {
    f("broadcastNode", broadcast_node);
    f("byPerson", by_person);
  }
};
struct GetActiveWalletBalancesArgs {
  static constexpr std::string_view kName = "get_active_wallet_balances";
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct RegisterActiveWalletArgs {
  static constexpr std::string_view kName = "register_active_wallet";
  std::string broadcast_node;
  std::optional<bool> by_person;  // true: the person pressed for it (see RpcLane::kPerson)
  void for_each_field(auto&& f) {
    f("broadcastNode", broadcast_node);
    f("byPerson", by_person);
  }
};
// The person chose this node in the top bar: requests still waiting for any other node are
// answered at once.
struct SelectBroadcastNodeArgs {
  static constexpr std::string_view kName = "select_broadcast_node";
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};

}  // namespace brevane::app
