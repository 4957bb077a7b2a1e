// Remembers the text fields the person typed into (trusted input events only: the page's own
// fills do not count); a field counts while it holds text other than its initial value. A typed
// wallet key is not kept for the person, who knows it.
(() => {
  "use strict";
  const notText = ["button", "checkbox", "color", "file", "hidden", "image", "password", "radio",
    "range", "reset", "submit"];
  const typed = new Set();
  const isText = (field) => field instanceof HTMLTextAreaElement ||
    (field instanceof HTMLInputElement && !notText.includes(field.type));
  document.addEventListener("input", (event) => {
    if (event.isTrusted && isText(event.target)) typed.add(event.target);
  }, true);
  globalThis.typedInputPending = () => {
    for (const field of typed) {
      if (!field.isConnected) typed.delete(field);
      else if (field.value !== field.defaultValue && field.value.trim() !== "") return true;
    }
    return false;
  };
})();
