#pragma once
// Work handed to the window thread's main loop: the commands' answers, a responder let go, the
// platform's dialogs, and what the window defers out of a signal of its own.
#include <glib.h>

namespace brevane::app::shell {

// Runs `work(data)` from the window thread's main loop; may be called from any thread. Answers
// the source's id. The source has the default priority, that of the display's events and of
// timers, above the toolkit's drawing (GDK_PRIORITY_REDRAW) and the web engine's own work. An
// idle source (g_idle_add) runs only once nothing of a higher priority is ready: a window that
// always had a frame to draw (a page's loading animation on a machine that could not keep up)
// left every answer waiting for as long as it drew, and the page never saw its rows.
inline guint post_to_window_thread(GSourceFunc work, gpointer data) {
  return g_idle_add_full(G_PRIORITY_DEFAULT, work, data, nullptr);
}

}  // namespace brevane::app::shell
