#include "main/app_main.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>

#include "command_contract/task_pool.h"
#include "main/window_thread_commands.h"
#include "wallet_app/wallet_state.h"

namespace brevane::app {
namespace {

constexpr std::size_t kContextStackBytes = 8u << 20;
constexpr int kFatalStatus = 101;

struct ContextJob {
  std::function<ApplicationContext()> builder;
  ApplicationContext context;
};

void* build_context(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  try {
    job->context = job->builder();
  } catch (...) {
    std::cerr << "the generated application context panicked during creation" << std::endl;
    std::_Exit(kFatalStatus);
  }
  return nullptr;
}

// Shuts the node scheduler down when it goes: declared after the task pool, it lets every command
// waiting on a node answer at once, so the pool's threads end without waiting out the node.
class NodeRequestsStop {
 public:
  explicit NodeRequestsStop(RpcScheduler& scheduler) : scheduler_(scheduler) {}
  NodeRequestsStop(const NodeRequestsStop&) = delete;
  NodeRequestsStop& operator=(const NodeRequestsStop&) = delete;
  ~NodeRequestsStop() { scheduler_.shutdown(); }

 private:
  RpcScheduler& scheduler_;
};

}  // namespace

void clear_clipboard_on_close(Platform& platform, WindowEvent event) {
  if (event == WindowEvent::kCloseRequested) clear_system_clipboard(platform);
}

ApplicationContext build_application_context() {
  return ApplicationContext{embedded_files(), embedded_script_hashes()};
}

std::expected<ApplicationContext, std::string> build_application_context_on_thread(
    std::function<ApplicationContext()> builder) {
  ContextJob job{std::move(builder), {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, kContextStackBytes);
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, &attributes, &build_context, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    return std::unexpected("unable to create thread with 8MiB stack: " +
                           std::string(std::strerror(error)));
  }
  pthread_setname_np(thread, "app-context");
  pthread_join(thread, nullptr);
  return job.context;
}

std::expected<void, std::string> app_main(WindowShell& shell) {
  ManagedState managed;
  auto state = managed.manage(std::make_unique<WalletState>(), "brevane_wallet::WalletState");
  if (!state) return std::unexpected(state.error());

  Platform& platform = shell.platform();
  const std::function<void(WindowEvent)> listener = [&platform](WindowEvent event) {
    clear_clipboard_on_close(platform, event);
  };

  CommandRegistry registry;
  register_all_commands(registry);
  TaskPool pool;
  const NodeRequestsStop stop_node_requests((*state)->rpc_scheduler);
  Dispatcher dispatcher(**state, platform, registry, pool);

  auto context = build_application_context_on_thread();
  if (!context) return std::unexpected(context.error());

  if (auto ran = shell.run(*context, dispatcher, listener); !ran) {
    return std::unexpected("error while running Brevane Wallet: " + ran.error());
  }
  // On the way out the node requests stop first, so that commands waiting on a node answer at
  // once; then the task pool runs what is left to its end: a wallet being created when the window
  // closed is written before the program ends, as the quit question tells the person.
  return {};
}

int program_entry(int, char**, const std::function<std::unique_ptr<WindowShell>()>& make_shell) {
  try {
    auto shell = make_shell();
    if (!shell) {
      std::cerr << "error while running Brevane Wallet: no window shell" << std::endl;
      return kFatalStatus;
    }
    if (auto ran = app_main(*shell); !ran) {
      std::cerr << ran.error() << std::endl;
      return kFatalStatus;
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    return kFatalStatus;
  }
  return 0;
}

}  // namespace brevane::app
