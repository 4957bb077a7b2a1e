#pragma once
// The node-command tests' settings file and scheduler clock.
#include <atomic>
#include <filesystem>
#include <functional>
#include <utility>

#include "common/network_paths_and_settings.h"
#include "fixture_wallets.h"
#include "wallet_app/wallet_state.h"

namespace brevane::app {

// Points the process's settings at a file of an empty [GUI] section in `dir`, and puts the
// scheduler on a clock of the test's own: `clock` counts RpcClock ticks, and each of the
// scheduler's sleeps moves it on, once `on_sleep` (when given) has run.
inline void use_test_settings_and_clock(const std::filesystem::path& dir, WalletState& state,
                                        std::atomic<RpcClock::rep>& clock,
                                        std::function<void(RpcClock::duration)> on_sleep = {}) {
  brevane::testing::write_text_file(dir / "settings.ini", "[GUI]\n");
  core::env_set(core::kSettingsPathVariable, (dir / "settings.ini").string());
  RpcSchedulerHooks hooks;
  hooks.now = [&clock] { return RpcClock::time_point(RpcClock::duration(clock.load())); };
  hooks.sleep = [&clock, on_sleep = std::move(on_sleep)](RpcClock::duration d) {
    if (on_sleep) on_sleep(d);
    clock += d.count();
  };
  state.rpc_scheduler.set_hooks(std::move(hooks));
}

}  // namespace brevane::app
