// The page's `invoke`. A browser keeps at most six connections to one server, and a call
// waiting on a node holds its request open: with one request per call, a seventh call would
// wait behind six slow ones, as no call of the window ever does. So each call's request only
// hands the call over, and every answer comes back, as soon as it is ready, on one answer
// stream the page keeps open. A request answered in full (a test's scripted answer) is taken
// as the answer.
(function () {
  "use strict";
  var match = /(?:^#|&)token=([0-9a-f]{64})(?:&|$)/.exec(window.location.hash);
  var token = match ? match[1] : "";
  // Ends each answer on the stream: a character that JSON text never holds unescaped.
  var END = "\u001e";
  // Calls not yet answered, so that a test can wait for the page to settle.
  var pending = 0;
  var waiting = [];
  function answered() {
    pending -= 1;
    if (pending === 0) waiting.splice(0).forEach(function (resolve) { resolve(); });
  }
  function errorText(error) {
    return typeof error === "string" ? error : String(error && error.message ? error.message : error);
  }
  // The calls handed over and not yet answered: id -> [resolve, reject].
  var handedOver = new Map();
  var lastId = 0;
  var channel = "";
  var stream = null;
  function newChannel() {
    var bytes = new Uint8Array(16);
    crypto.getRandomValues(bytes);
    return Array.from(bytes, function (b) { return (b + 256).toString(16).slice(1); }).join("");
  }
  function settle(id, reply) {
    var call = handedOver.get(id);
    if (!call) return;
    handedOver.delete(id);
    if (reply.ok) call[0](reply.value);
    else call[1](String(reply.error));
  }
  // Opens the answer stream unless it is open. When it fails, every call still waiting fails
  // with its cause, and the next call opens a stream on a new channel.
  function openStream() {
    if (stream) return;
    channel = newChannel();
    stream = fetch("/__answers?channel=" + channel, {
      headers: { "X-Brevane-Token": token },
      cache: "no-store",
    })
      .then(function (response) {
        if (!response.ok || !response.body) {
          throw new Error("The bridge refused the answer stream with status " + response.status);
        }
        var reader = response.body.getReader();
        var decoder = new TextDecoder();
        var parts = [];
        function pump() {
          return reader.read().then(function (chunk) {
            if (chunk.done) throw new Error("The bridge closed its answer stream.");
            var text = decoder.decode(chunk.value, { stream: true });
            var start = 0;
            var at = text.indexOf(END);
            while (at >= 0) {
              parts.push(text.slice(start, at));
              var reply = JSON.parse(parts.join(""));
              parts = [];
              settle(reply.id, reply);
              start = at + 1;
              at = text.indexOf(END, start);
            }
            var rest = text.slice(start);
            // What comes between answers is the bridge's check that the page is still there.
            if (parts.length > 0 || rest.trim() !== "") parts.push(rest);
            return pump();
          });
        }
        return pump();
      })
      .catch(function (error) {
        stream = null;
        var calls = Array.from(handedOver.values());
        handedOver.clear();
        calls.forEach(function (call) { call[1](errorText(error)); });
      });
  }
  function invoke(name, args) {
    pending += 1;
    openStream();
    lastId += 1;
    var id = lastId;
    var call = new Promise(function (resolve, reject) {
      handedOver.set(id, [resolve, reject]);
      fetch("/__invoke", {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Brevane-Token": token },
        body: JSON.stringify({ cmd: name, args: args === undefined ? null : args, channel: channel, id: id }),
      })
        .then(function (response) {
          if (!response.ok) {
            return response.text().then(function (text) {
              throw String(text || "Bridge request failed with status " + response.status);
            });
          }
          return response.json().then(function (reply) {
            if (reply.queued !== true) settle(id, reply);
          });
        })
        .catch(function (error) {
          if (!handedOver.has(id)) return;
          handedOver.delete(id);
          reject(errorText(error));
        });
    });
    call.then(answered, answered);
    return call;
  }
  globalThis.invoke = invoke;
  globalThis.invokeTracker = {
    get pending() { return pending; },
    // Resolves once no call is pending.
    idle: function () {
      if (pending === 0) return Promise.resolve();
      return new Promise(function (resolve) { waiting.push(resolve); });
    },
  };
})();
