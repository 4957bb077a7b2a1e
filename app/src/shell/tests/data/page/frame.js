// Runs in a subframe of the app's own origin: the shim is not there, and a message posted
// straight to the handler, without the top frame's token, is refused.
"use strict";

(async () => {
  const direct = window.webkit.messageHandlers.brevane.postMessage(
    JSON.stringify({ token: "", cmd: "get_app_status", args: null }));
  // Answers come back as the rejection's message.
  const answer = JSON.parse(await direct.then(() => "null", (error) => error.message));
  await parent.invoke("test_report", {
    key: "subframe",
    value: { has_invoke: typeof window.invoke, answer },
  });
})();
