// Opens the settings folder picker with the desktop's own dialog; the test cancels it.
"use strict";

const report = (key, value) => invoke("test_report", { key, value });

async function run() {
  const chosen = await invoke("select_settings_path", { kind: "folder", currentPath: "/tmp" });
  await report("dialog", chosen);
  await report("done", true);
}

run().catch((error) => report("failed", String(error)));
