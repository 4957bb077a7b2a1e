// What the page benchmarks share: building the programs they run, and running a script in the
// desktop window (the window probe: the real window shell, dispatcher, commands and desktop
// platform) over a copy of the page, under a private Xvfb.
import { spawn, spawnSync } from "node:child_process";
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { endsWithTheFile, repoRoot } from "../harness.mjs";

// The programs a benchmark runs, built first in build/: each is up to date in moments when it is.
export function buildTargets(targets) {
  const build = path.join(repoRoot, "build");
  if (!existsSync(path.join(build, "CMakeCache.txt"))) {
    throw new Error(`${build} is not configured: run cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release first`);
  }
  const run = spawnSync("cmake", ["--build", build, "-j2", "--target", ...targets], { stdio: "inherit" });
  if (run.status !== 0) throw new Error(`building ${targets.join(", ")} failed`);
}

// Runs `script` (the text of a classic script) after the page's own scripts in the window, with
// the bridge's home and settings. The script reports with invoke("test_report", { key, value })
// and ends with the key "done". Answers the reports by key, or { error } when the window could
// not run or reported nothing within `timeoutMs`.
export async function runInWindow(bridge, script, { timeoutMs = 300000 } = {}) {
  const probe = path.join(repoRoot, "build", "app", "src", "shell", "tests", "window_probe");
  if (!existsSync(probe)) return { error: `${probe} is not built` };
  const temp = mkdtempSync(path.join(os.tmpdir(), "brevane-window-bench-"));
  const pageDir = path.join(temp, "page");
  cpSync(path.join(repoRoot, "frontend"), pageDir, { recursive: true });
  writeFileSync(path.join(pageDir, "bench.js"), script);
  const html = readFileSync(path.join(pageDir, "index.html"), "utf8");
  writeFileSync(path.join(pageDir, "bench.html"), html.replace("</body>", '<script src="bench.js"></script>\n</body>'));
  const xvfb = endsWithTheFile(spawn("Xvfb", ["-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1600x1000x24"], { stdio: ["ignore", "ignore", "ignore", "pipe"] }));
  let child;
  try {
    const display = await new Promise((resolve, reject) => {
      let text = "";
      xvfb.stdio[3].on("data", (chunk) => {
        text += chunk;
        if (text.includes("\n")) resolve(text.trim());
      });
      xvfb.on("exit", () => reject(new Error("Xvfb did not start")));
    });
    mkdirSync(path.join(temp, "run"), { mode: 0o700 });
    child = endsWithTheFile(spawn(probe, [pageDir, "/bench.html"], {
      env: {
        PATH: process.env.PATH,
        HOME: bridge.home,
        SETTINGS_PATH: bridge.settingsPath,
        XDG_RUNTIME_DIR: path.join(temp, "run"),
        DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(temp, "no-bus")}`,
        NO_AT_BRIDGE: "1",
        GSETTINGS_BACKEND: "memory",
        LANG: "C.UTF-8",
        DISPLAY: `:${display}`,
      },
      stdio: ["ignore", "pipe", "ignore"],
    }));
    const reports = {};
    const lines = readline.createInterface({ input: child.stdout });
    const deadline = setTimeout(() => child.kill("SIGTERM"), timeoutMs);
    for await (const line of lines) {
      if (!line.startsWith("report ")) continue;
      const { key, value } = JSON.parse(line.slice(7));
      reports[key] = value;
      if (key === "done") break;
    }
    clearTimeout(deadline);
    return reports;
  } finally {
    child?.kill("SIGTERM");
    xvfb.kill("SIGTERM");
    rmSync(temp, { recursive: true, force: true });
  }
}
