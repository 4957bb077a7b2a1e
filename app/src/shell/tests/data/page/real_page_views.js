// Loaded before the wallet's own scripts in a copy of its page: records every script error and
// unhandled rejection, then opens each view and each transaction form in turn and reports which
// section showed, and the errors, through test_report.
"use strict";

(() => {
  const errors = [];
  addEventListener("error", (event) => errors.push(`${event.message} (${event.filename}:${event.lineno})`));
  addEventListener("unhandledrejection", (event) => errors.push(`unhandled rejection: ${String(event.reason)}`));
  const report = (key, value) => invoke("test_report", { key, value });
  // One painted frame, then the tasks it queued.
  const settle = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const shownSections = () => [...document.querySelectorAll("section[id$='-view']:not(.hidden)")].map((s) => s.id);
  const shownForms = () =>
    TRANSACTION_TYPES.filter(({ key }) => pageHook(`${key}-form`)?.classList.contains("hidden") === false).map(({ type }) => type);

  async function visit(label, open, shown) {
    try {
      open();
    } catch (error) {
      errors.push(`${label}: ${String(error)}`);
    }
    await settle();
    return [label, shown()];
  }

  addEventListener("load", async () => {
    await settle();
    const views = [];
    for (const button of document.querySelectorAll("nav [data-view]")) {
      const view = button.dataset.view;
      if (!views.some(([seen]) => seen === view)) views.push(await visit(view, () => setActiveView(view), shownSections));
    }
    const forms = [];
    for (const { type } of TRANSACTION_TYPES) forms.push(await visit(type, () => openTransactionType(type), shownForms));
    await visit("dashboard", () => setActiveView("dashboard"), shownSections);
    await report("views", views);
    await report("forms", forms);
    await report("errors", errors);
    await report("done", true);
  });
})();
