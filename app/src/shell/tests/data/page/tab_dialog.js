// Loaded before the wallet's own scripts in a copy of its page: opens the wallet-key prompt and
// reports, after each Tab key the window delivers, where the focus went among the prompt's
// focusable elements and the key as the engine described it.
"use strict";

(() => {
  const report = (key, value) => invoke("test_report", { key, value });
  let step = 0;

  addEventListener("load", () => {
    const dialog = document.querySelector("[data-backup-key-modal]");
    const field = document.querySelector("[data-backup-key-input]");
    document.addEventListener("keyup", (event) => {
      if (event.code !== "Tab") return;
      step += 1;
      report(`step${step}`, {
        at: focusableIn(dialog).indexOf(document.activeElement),
        inside: dialog.contains(document.activeElement),
        key: event.key,
        shift: event.shiftKey,
      });
    });
    requestSigningWalletKey();
    const ready = () => {
      if (document.activeElement === field) report("done", focusableIn(dialog).indexOf(field));
      else setTimeout(ready, 20);
    };
    ready();
  });
})();
