#include "command_contract/dispatcher.h"

#include <exception>
#include <memory>

#include "command_contract/task_pool.h"
#include "common/utf8.h"

namespace brevane::app {
namespace {

// The most characters of an unknown command's name that its error quotes.
constexpr std::size_t kQuotedNameLimit = 100;

// The name as the error quotes it: cut after kQuotedNameLimit characters, "…" marking the cut.
std::string quoted_name(std::string_view name) {
  std::size_t pos = 0;
  for (std::size_t count = 0; count < kQuotedNameLimit && pos < name.size(); ++count) {
    // A byte that starts no character counts as one.
    if (const std::size_t at = pos; !core::utf8_next(name, pos)) pos = at + 1;
  }
  if (pos >= name.size()) return std::string(name);
  return std::string(name.substr(0, pos)) + "\u2026";
}

// A body that throws (only allocation failure is expected) still answers its call.
Answer run_guarded(const CommandRegistry& registry, std::size_t index, CommandContext& ctx,
                   Payload& payload) {
  try {
    return registry.run(index, ctx, payload);
  } catch (const std::exception& error) {
    return std::unexpected("Command " + std::string(kCommandTable[index].name) +
                           " failed: " + error.what());
  }
}

}  // namespace

Answer CommandRegistry::run(std::size_t index, CommandContext& ctx, Payload& payload) const {
  const Body& body = bodies_.at(index);
  if (!body) {
    return std::unexpected("Command " + std::string(kCommandTable[index].name) +
                           " is not available.");
  }
  return body(ctx, payload);
}

Dispatcher::Dispatcher(WalletState& state, Platform& platform, const CommandRegistry& registry,
                       TaskPool& pool)
    : context_{state, platform}, registry_(registry), pool_(pool) {}

bool Dispatcher::dispatch_command(CommandCall call) {
  const auto index = find_command(call.name);
  if (!index) return false;
  if (kCommandTable[*index].runs == Runs::kWindowThread) {
    auto answer = run_guarded(registry_, *index, context_, call.payload);
    call.respond(std::move(answer));
    return true;
  }
  // std::function needs a copyable target; the call itself moves into the task.
  auto moved = std::make_shared<CommandCall>(std::move(call));
  // The task holds what it uses itself, so it may outlive the dispatcher (not the registry,
  // the state or the platform).
  pool_.post([registry = &registry_, context = context_, index = *index, moved]() mutable {
    auto answer = run_guarded(*registry, index, context, moved->payload);
    // The payload may still hold argument texts; drop it before answering.
    moved->payload = Payload{};
    moved->respond(std::move(answer));
  });
  return true;
}

void Dispatcher::dispatch(CommandCall call) {
  if (find_command(call.name)) {
    dispatch_command(std::move(call));
    return;
  }
  call.respond(std::unexpected("Command " + quoted_name(call.name) + " not found"));
}

}  // namespace brevane::app
