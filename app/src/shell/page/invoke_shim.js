// The window's global invoke(name, args) over the script message handler, put into the page
// before its own scripts. The window writes its bridge token into `token`; every message
// carries it, and the native side drops messages without it.
(() => {
  "use strict";
  const handler = window.webkit.messageHandlers.brevane;
  const post = handler.postMessage.bind(handler);
  const token = "@TOKEN@";
  // Messages cross the engine sealed both ways (see message_mask.h): the page's as
  // "<pad>.<masked>" in base64, the pad fresh for every message; the answers as
  // "<key>.<masked>", masked with AES-CTR under a fresh key from a zero counter.
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  const toBase64 =
    typeof Uint8Array.prototype.toBase64 === "function"
      ? (bytes) => bytes.toBase64()
      : (bytes) => {
          let binary = "";
          for (let i = 0; i < bytes.length; i += 32768) {
            binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
          }
          return btoa(binary);
        };
  const fromBase64 =
    typeof Uint8Array.fromBase64 === "function"
      ? (text) => Uint8Array.fromBase64(text)
      : (text) => {
          const binary = atob(text);
          const bytes = new Uint8Array(binary.length);
          for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
          return bytes;
        };
  const seal = (text) => {
    const bytes = encoder.encode(text);
    const pad = new Uint8Array(bytes.length);
    for (let i = 0; i < pad.length; i += 65536) crypto.getRandomValues(pad.subarray(i, i + 65536));
    for (let i = 0; i < bytes.length; i++) bytes[i] ^= pad[i];
    return `${toBase64(pad)}.${toBase64(bytes)}`;
  };
  const counter = { name: "AES-CTR", counter: new Uint8Array(16), length: 64 };
  // Every answer arrives as the rejection's message: sealed, a 16-byte key in base64, a dot and
  // the masked bytes; a refusal of a message that did not arrive as sent, in the clear as JSON.
  // Any other rejection is the engine's own.
  const sealedForm = /^[A-Za-z0-9+/]{22}==\./;
  const unseal = async (reply) => {
    const text = reply && typeof reply.message === "string" ? reply.message : "";
    if (text.startsWith("{")) return text;
    if (!sealedForm.test(text)) throw reply;
    const key = await crypto.subtle.importKey("raw", fromBase64(text.slice(0, 24)), "AES-CTR", false, ["decrypt"]);
    return decoder.decode(await crypto.subtle.decrypt(counter, key, fromBase64(text.slice(25))));
  };
  const unanswered = () => {
    throw "Command bridge got no answer.";
  };
  const invoke = (cmd, args) =>
    post(seal(JSON.stringify({ token, cmd, args: args === undefined ? null : args })))
      .then(unanswered, unseal)
      .then(
        (text) => {
          const answer = JSON.parse(text);
          if (answer.ok) return answer.value;
          throw String(answer.error);
        },
        (error) => {
          throw String(error && error.message ? error.message : error);
        });
  Object.defineProperty(globalThis, "invoke", { value: invoke, writable: false, configurable: false });
})();
