// brevane-wallet: the desktop program.
#include <memory>

#include "main/app_main.h"
#include "shell/gtk_window_shell.h"

int main(int argc, char** argv) {
  return brevane::app::program_entry(
      argc, argv, [] { return std::make_unique<brevane::app::shell::GtkWindowShell>(); });
}
