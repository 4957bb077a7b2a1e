#pragma once
// The command dispatcher: the one entry through which the window (and the loopback test bridge)
// hands every call of the page to the native side.
//
// Adding a command body, e.g. in app/src/commands/commands_wallet.cpp:
//
//   // The body takes the context (only the platform, `Platform&`, when its row does not take
//   // the state) and its argument struct (declared beside the module, e.g.
//   // commands_wallet_args.h, with its row in command_table.h), and answers a
//   // value (a view record, std::string, bool, an optional, a vector, nlohmann::ordered_json,
//   // JsonText) or void for null, or a failure text.
//   std::expected<core::WalletSummaryView, std::string> load_wallet(CommandContext& ctx,
//                                                                   LoadWalletArgs args);
//
//   void register_wallet_commands(CommandRegistry& registry) {
//     registry.add<&load_wallet>();
//     ...
//   }
//
// and call register_wallet_commands from register_all_commands (command_modules.cpp); a new
// argument struct also joins the list in main/all_command_args.h. The
// arguments arrive already read and checked; bodies may block (files, dialogs, the node
// scheduler) because task commands run on a pool that grows for blocking work. A row without a
// registered body answers "Command {name} is not available.".
#include <array>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "command_contract/command_args.h"
#include "command_contract/command_result.h"
#include "command_contract/command_table.h"
#include "command_contract/platform.h"
#include "views/view_writer.h"

namespace brevane::app {

class TaskPool;
struct WalletState;

// What every command body can reach.
struct CommandContext {
  WalletState& state;
  Platform& platform;
};

// A call's outcome: the answer as compact JSON text, or the error text the page shows.
using Answer = std::expected<std::string, std::string>;
// Takes the outcome; called exactly once per call, from any thread.
using Responder = std::function<void(Answer)>;

struct CommandCall {
  std::string name;
  Payload payload;
  Responder respond;
};

// An answer that is already JSON text, written as it is.
struct JsonText {
  std::string text;
};

// The compact JSON of a body's result; void answers null.
template <class R>
std::string answer_json(const R& value) {
  if constexpr (std::is_same_v<R, JsonText>) {
    return value.text;
  } else {
    std::string out;
    core::write_view_value(out, value);
    return out;
  }
}

namespace registry_detail {
template <class F>
struct body_traits;
template <class R, class Reach, class Args>
struct body_traits<std::expected<R, std::string> (*)(Reach&, Args)> {
  using result = R;
  using args = std::remove_cvref_t<Args>;
  static constexpr bool takes_state = std::is_same_v<Reach, CommandContext>;
};

template <class Args>
inline constexpr bool row_takes_state = kCommandTable[command_index<Args>()].takes_state;
}  // namespace registry_detail

// The bodies of the table's rows. Filled once at start-up, then only read.
class CommandRegistry {
 public:
  using Body = std::function<Answer(CommandContext&, Payload&)>;

  // Registers a function `std::expected<R, std::string> body(CommandContext&, XxxArgs)`, or
  // `body(Platform&, XxxArgs)` for a row that does not take the state.
  template <auto Fn>
  void add() {
    using Traits = registry_detail::body_traits<decltype(Fn)>;
    static_assert(Traits::takes_state == registry_detail::row_takes_state<typename Traits::args>,
                  "a body takes CommandContext& when its row takes the state, else Platform&");
    add<typename Traits::args>(
        [](auto& reach, typename Traits::args args) { return Fn(reach, std::move(args)); });
  }

  // Registers any callable for the row of Args: taking (CommandContext&, Args) when the row
  // takes the state, else (Platform&, Args), so a body of a row without state cannot reach it.
  template <class Args, class F>
  void add(F body) {
    constexpr std::size_t index = command_index<Args>();
    bodies_[index] = [body = std::move(body)](CommandContext& ctx, Payload& payload) -> Answer {
      auto args = read_args<Args>(Args::kName, payload);
      if (!args) return std::unexpected(std::move(args.error()));
      auto result = [&] {
        if constexpr (registry_detail::row_takes_state<Args>) {
          return body(ctx, std::move(*args));
        } else {
          return body(ctx.platform, std::move(*args));
        }
      }();
      if (!result) return std::unexpected(std::move(result.error()));
      if constexpr (std::is_void_v<typename decltype(result)::value_type>) {
        return std::string("null");
      } else {
        return answer_json(*result);
      }
    };
  }

  bool has(std::size_t index) const { return static_cast<bool>(bodies_.at(index)); }

  // Reads the arguments of the row and runs its body; "Command {name} is not available." when
  // no body is registered.
  Answer run(std::size_t index, CommandContext& ctx, Payload& payload) const;

 private:
  std::array<Body, kCommandCount> bodies_{};
};

// Registers every command module's bodies (command_modules.cpp).
void register_all_commands(CommandRegistry& registry);

class Dispatcher {
 public:
  // The state, platform and registry must outlive every call started; the pool must outlive
  // the dispatcher.
  Dispatcher(WalletState& state, Platform& platform, const CommandRegistry& registry,
             TaskPool& pool);

  // Handled (true) when the name is exactly one of the table's: the call is then answered
  // exactly once, before the return for window-thread rows (which must be dispatched on the
  // window thread), later from the pool for task rows. Not handled (false, nothing answered)
  // for any other name.
  bool dispatch_command(CommandCall call);

  // The shells' entry: dispatch_command, and "Command {name} not found" for an unknown name.
  void dispatch(CommandCall call);

  // The state the commands run on, for a shell that reads it (never changes it).
  const WalletState& state() const { return context_.state; }

 private:
  CommandContext context_;
  const CommandRegistry& registry_;
  TaskPool& pool_;
};

}  // namespace brevane::app
