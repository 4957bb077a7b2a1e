// Drives the bridge and the navigation lock from inside the page and reports each finding through
// test_report; the test reads them from the probe's standard output.
"use strict";

const report = (key, value) => invoke("test_report", { key, value });

async function run() {
  await report("invoke_type", typeof window.invoke);
  await report("status", await invoke("get_app_status"));
  try {
    await invoke("no_such_command", {});
    await report("unknown", "resolved");
  } catch (error) {
    await report("unknown", { type: typeof error, text: error });
  }
  // WebKit itself may block a file address before the navigation lock is asked; either way the
  // page must stay. The outside origin always reaches the lock, which answers once it refused.
  const frame = document.createElement("iframe");
  frame.src = "frame.html";
  document.body.append(frame);
  await invoke("test_wait_report", { key: "subframe" });
  // The test queues one scripted answer for an open-file dialog.
  await report("dialog", await invoke("select_settings_path", { kind: " File ", currentPath: "" }));
  window.location.href = "file:///etc/hostname";
  await new Promise((resolve) => setTimeout(resolve, 0));
  const opened = window.open("http://127.0.0.1:65000/popup");
  await report("window_open", opened === null);
  window.open("https://filebase.com/");
  window.location.href = "http://127.0.0.1:65000/outside";
  await invoke("test_wait_refused", { uri: "http://127.0.0.1:65000/outside" });
  await report("location", window.location.href);
  document.getElementById("state").textContent = "done";
  await report("done", true);
}

run().catch((error) => report("failed", String(error)));
