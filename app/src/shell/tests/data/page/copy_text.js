// Loaded before the wallet's own scripts in a copy of its page: F4 copies a text through the
// wallet's own copy road (the one its copy buttons take), and reports what that road answered.
"use strict";

(() => {
  const report = (key, value) => invoke("test_report", { key, value });

  addEventListener("load", () => {
    document.addEventListener("keydown", (event) => {
      if (event.key !== "F4") return;
      writeClipboardText("wallet copied address").then(
        (written) => report("copied", written),
        (error) => report("copied", String(error)),
      );
    });
    report("done", true);
  });
})();
