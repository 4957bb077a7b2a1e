// brevane-wallet: the desktop program.
#include <iostream>
#include <memory>

#include "common/core_dumps.h"
#include "main/app_main.h"
#include "shell/gtk_window_shell.h"

int main(int argc, char** argv) {
  // An unlocked wallet's keys live in this process's memory.
  if (auto forbidden = brevane::core::forbid_core_dumps(); !forbidden) {
    std::cerr << "Unable to turn off core dumps: " << forbidden.error() << "\n";
  }
  return brevane::app::program_entry(
      argc, argv, [] { return std::make_unique<brevane::app::shell::GtkWindowShell>(); });
}
