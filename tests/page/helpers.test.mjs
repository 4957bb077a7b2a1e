// Pure page helpers and the page's file set, without a browser.
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { frontendDir } from "./paths.mjs";
import {
  assignedNames,
  elementHandles,
  invokedCommands,
  lateBoundCalls,
  loadAppState,
  namesBeforeTheirScript,
  pageScriptOrder,
  readPageScript,
  repeatedTopLevelNames,
  roadsWithoutSummary,
  topLevelNames,
  viewToViewEdges,
} from "./page-scripts.mjs";

const topLevelNamesOf = (script) => topLevelNames(readPageScript(script));

const LOAD_ORDER = [
  "session_store", "app_state", "node_calls", "nft_ownership", "runtime_settings", "form_actions",
  "offer_forms", "transaction_decoder", "history_display", "history_documents", "history_store",
  "loan_contracts", "wallet_key_prompt", "dashboard_network", "address_book", "history_store_sync",
  "recent_transactions", "address_data_page", "history_page", "history_export", "assets_page", "nfts_page",
  "loans_page", "marketing_campaign_page", "receive_page",
  "dashboard_balance_registration", "transfer_form", "create_token_form", "issue_token_form",
  "create_nft_form", "swap_offer_form", "loan_offer_form", "loan_payment_form", "collateral_claim_form",
  "burn_form", "marketing_form", "data_storage_form", "vanity_address_form", "unbroadcast_transactions",
  "wallet_session", "startup_forms", "settings_page", "navigation_actions", "modals_events",
];

describe("page files", () => {
  test("index.html loads the forty-four scripts in their order, nothing inline and never app.js", () => {
    const html = readFileSync(path.join(frontendDir, "index.html"), "utf8");
    assert.deepEqual(pageScriptOrder(html), LOAD_ORDER);
    const scriptTags = [...html.matchAll(/<script\b[^>]*>/g)].map((m) => m[0]);
    assert.equal(scriptTags.length, 44, "every script tag has a src of js/");
    assert.ok(!/app\.js/.test(html));
    assert.match(html, /<link rel="stylesheet" href="styles\.css" \/>/);
  });

  test("the embedded folder holds exactly the 49 page files", () => {
    const files = [];
    const walk = (dir, prefix) => {
      for (const entry of readdirSync(dir, { withFileTypes: true })) {
        const rel = `${prefix}/${entry.name}`;
        if (entry.isDirectory()) walk(path.join(dir, entry.name), rel);
        else files.push(rel);
      }
    };
    walk(frontendDir, "");
    const expected = [
      "/app.js", "/images/icon.png", "/images/iconw.png", "/index.html", "/styles.css",
      ...LOAD_ORDER.map((name) => `/js/${name}.js`),
    ].sort();
    assert.deepEqual(files.sort(), expected);
    assert.equal(readFileSync(path.join(frontendDir, "app.js"), "utf8").trimEnd().split("\n").length, 1);
  });

  test("both logos are 128 x 128 RGBA PNG images and the window icon is 147 x 147 RGBA", () => {
    for (const name of ["icon.png", "iconw.png"]) {
      const png = readFileSync(path.join(frontendDir, "images", name));
      assert.equal(png.subarray(1, 4).toString("ascii"), "PNG", name);
      assert.equal(png.readUInt32BE(16), 128, `${name} width`);
      assert.equal(png.readUInt32BE(20), 128, `${name} height`);
      assert.equal(png[25], 6, `${name} colour type RGBA`);
    }
    const windowIcon = readFileSync(path.join(frontendDir, "..", "app", "resources", "window-icon.rgba"));
    assert.equal(windowIcon.length, 147 * 147 * 4);
  });

  test("no top-level name is declared by two scripts", () => {
    const sources = Object.fromEntries(LOAD_ORDER.map((name) => [name, readPageScript(name)]));
    assert.deepEqual(repeatedTopLevelNames(sources), []);
  });

  test("only the session record's own script writes the session's names", () => {
    const sessionNames = new Set(
      topLevelNamesOf("session_store").filter(({ kind }) => kind === "let").map(({ name }) => name),
    );
    for (const name of ["walletLoaded", "activeWalletPath", "chosenBroadcastNode", "registrationState", "activeWalletBalances"]) {
      assert.ok(sessionNames.has(name), `${name} is kept by the session record`);
    }
    const writes = LOAD_ORDER.filter((name) => name !== "session_store").flatMap((script) =>
      assignedNames(readPageScript(script))
        .filter(({ name }) => sessionNames.has(name))
        .map(({ name, line }) => `${script}.js:${line} assigns ${name}`),
    );
    assert.deepEqual(writes, []);
    // The check sees every form of assignment.
    const seen = assignedNames("a = 1; function f() { b += 2; c++; if (x) { d = e; } } [f, { g, h: [i], ...j }] = x; for (k of y) {} for (l in z) {}").map(({ name }) => name);
    assert.deepEqual(seen, ["a", "b", "c", "d", "f", "g", "i", "j", "k", "l"]);
  });

  test("each view keeps its own element handles and state in its own script", () => {
    assert.deepEqual(elementHandles(readPageScript("app_state")), [], "app_state looks up no element at load");
    const letOwner = new Map();
    for (const script of LOAD_ORDER) {
      for (const { name, kind } of topLevelNamesOf(script)) if (kind === "let") letOwner.set(name, script);
    }
    const foreign = LOAD_ORDER.flatMap((script) =>
      assignedNames(readPageScript(script))
        .filter(({ name }) => letOwner.has(name) && letOwner.get(name) !== script)
        .map(({ name, line }) => `${script}.js:${line} assigns ${name} of ${letOwner.get(name)}.js`),
    );
    assert.deepEqual(foreign, []);
    // The handle check sees every way of looking an element up at load, and nothing else.
    const found = elementHandles(
      [
        'const a = pageHook("a");',
        'const b = pageHooks("b");',
        'const c = document.getElementById("c");',
        'const d = Array.from(document.querySelectorAll(".d"));',
        'let e = document.querySelector(".e");',
        "const f = 1;",
        'const g = () => pageHook("g");',
        'function h() { const i = pageHook("i"); return i; }',
      ].join("\n"),
    ).map(({ name }) => name);
    assert.deepEqual(found, ["a", "b", "c", "d", "e"]);
  });

  // Scripts come in tiers, in load order: the session record, app_state, the library scripts,
  // the views and forms, then the router, which alone may name any script. What a script names
  // must be defined before it, so that each script can be read, and changed, with only the ones
  // above it in mind; what it needs of a script below, it asks through the session (askSession).
  const NAMES_BEFORE_THEIR_SCRIPT = 0;

  test("a script names only what scripts before it define, except the router", () => {
    const sources = Object.fromEntries(LOAD_ORDER.map((name) => [name, readPageScript(name)]));
    const places = namesBeforeTheirScript(LOAD_ORDER, sources);
    assert.ok(
      places.length <= NAMES_BEFORE_THEIR_SCRIPT,
      `${places.length} places break the load order, at most ${NAMES_BEFORE_THEIR_SCRIPT} allowed:\n${places.join("\n")}`,
    );
  });

  // A view names the tiers below it and nothing of another view: what it needs of another view
  // it asks through the session or follows in the session's changes, and what views share lives
  // in the library tier.
  test("a view names no other view; only the router does", () => {
    const sources = Object.fromEntries(LOAD_ORDER.map((name) => [name, readPageScript(name)]));
    assert.deepEqual(viewToViewEdges(LOAD_ORDER, sources), []);
    // The check by tier: a view naming an earlier view, through any road, is found; the router
    // and a view naming the library tier are not.
    const planted = {
      session_store: "let walletLoaded = false;",
      app_state: "function shared() {}",
      node_calls: "function library() { return walletLoaded; }",
      first_view: "const firstHandle = null;\nfunction firstHelper() {}",
      second_view: ["function second() { shared(); library(); }", "function reach() { return window.firstHandle; }", "firstHelper();"].join("\n"),
      navigation_actions: "firstHelper(); second();",
    };
    assert.deepEqual(viewToViewEdges(Object.keys(planted), planted), ["second_view -> first_view: firstHandle firstHelper"]);
  });

  test("the load-order check resolves names by scope and sees writes into another script's object", () => {
    const sources = {
      first: [
        "const own = 1;",
        "function early() { return late + own; }", // a later name, inside a function too
        "function shadowed(late) { return late; }", // a parameter is not the page's name
        "function local() { const table = {}; table.key = 1; return table; }",
        "early.count = 1;", // its own object
      ].join("\n"),
      second: ["let late = 0;", "own.key = 2;", "own[0]++;", "const table = {};", "router();"].join("\n"),
      navigation_actions: ["function router() { return late + later; }", "table.key = 3;"].join("\n"),
      third: "const later = 1;",
    };
    const order = ["first", "second", "navigation_actions", "third"];
    assert.deepEqual(namesBeforeTheirScript(order, sources), [
      "first.js:2 names late of second.js",
      "second.js:2 writes into own of first.js",
      "second.js:5 names router of navigation_actions.js",
    ]);
  });

  test("the load-order check sees every kind of write into another script's names", () => {
    const owned = ["named", "looped", "spliced", "cleared", "pushed", "mapped", "deleted", "assigned", "inWindow", "inSelf", "patterned"];
    const sources = {
      owner: owned.map((name) => `let ${name} = [];`).join("\n"),
      writer: [
        "({ named } = {});",
        "for (looped of []) {}",
        "spliced.splice(0, 1);",
        "cleared.clear();",
        "pushed.push(1);",
        "mapped.set(1, 2);",
        "delete deleted.key;",
        "Object.assign(assigned, {});",
        "window.inWindow.key = 1;",
        "self.inSelf = 1;",
        "[patterned.key] = [1];",
        // Reads, and writes into the script's own or a local object, are no writes into another's.
        "const own = spliced.slice(0).length + window.pushed.length;",
        "own.push?.(1); Object.assign({}, mapped);",
        "function local(pushed) { pushed.push(1); for (const looped of []) looped.clear(); }",
      ].join("\n"),
    };
    const found = namesBeforeTheirScript(["owner", "writer"], sources);
    assert.deepEqual(found, owned.map((name, i) => `writer.js:${i + 1} writes into ${name} of owner.js`));
  });

  test("a name repeated across scripts is reported with both scripts", () => {
    const repeated = repeatedTopLevelNames({
      first: "const shared = 1;\nfunction alone() {}\n",
      second: "let other = 0;\nfunction shared() {}\n",
      third: "var shared = 2;\n",
    });
    assert.deepEqual(repeated, [{ name: "shared", scripts: ["first", "second", "third"] }]);
  });

  test("every script file exists and parses as a classic script", () => {
    for (const name of LOAD_ORDER) {
      assert.ok(existsSync(path.join(frontendDir, "js", `${name}.js`)), name);
      assert.doesNotThrow(() => repeatedTopLevelNames({ [name]: readPageScript(name) }), name);
    }
  });
});

describe("display helpers", () => {
  const state = loadAppState();

  test("what a failed node call says of its node", () => {
    const unreached = (cause) => ({ reached: false, cause });
    const cases = [
      ["Balance lookup failed: Connection refused", unreached("Connection refused")],
      ["Wallet registration status lookup failed: Timed out waiting for handshake response", unreached("Timed out waiting for handshake response")],
      ["Wallet registration failed: early eof", unreached("early eof")],
      [
        "Transaction broadcast failed: Timed out waiting for RPC reply header (transaction 0a1b may already have reached the node)",
        unreached("Timed out waiting for RPC reply header"),
      ],
      ["Unable to resolve broadcast node: Name or service not known", unreached("Unable to resolve broadcast node: Name or service not known")],
      // The node answered: its own error text, a reply the wallet could not use, one too long.
      ["error: unknown token", { reached: true }],
      ["Token catalog response had an unexpected byte length.", { reached: true }],
      ["NFT list lookup failed: RPC reply payload too large: len=9 max=8", { reached: true }],
      // Nothing of the node: a request refused before it was sent, a check of the input, a call
      // cancelled by another node or wallet, the page's own error.
      ["Marketing campaign lookup failed: Invalid campaign id", null],
      ["NFT details lookup failed: NFT name cannot be empty", null],
      ["Receiver must be a valid short or vanity address.", null],
      ["Wallet RPC request was cancelled: another broadcast node was chosen.", null],
      ["Wallet RPC request was cancelled by wallet state change.", null],
    ];
    for (const [error, expected] of cases) {
      assert.deepEqual(JSON.parse(JSON.stringify(state.call("nodeCallOutcome", error))), expected, error);
    }
    assert.equal(state.run("nodeCallOutcome(new Error(\"Network info lookup cancelled\"))"), null);
  });

  test("formatAtomicBalance", () => {
    const cases = [
      [undefined, "0"],
      [null, "0"],
      ["", "0"],
      ["0", "0"],
      ["1", "0.00000001"],
      ["99999999", "0.99999999"],
      ["100000000", "1"],
      ["150000000", "1.5"],
      ["18446744073709551615", "184467440737.09551615"],
      [" 250000000 ", "2.5"],
      [150000000, "1.5"],
      ["340282366920938463463374607431768211455", "3402823669209384634633746074317.68211455"],
      ["not a number", "not a number"],
    ];
    for (const [input, expected] of cases) {
      assert.equal(state.call("formatAtomicBalance", input), expected, `formatAtomicBalance(${JSON.stringify(input)})`);
    }
  });

  test("shortenAddress", () => {
    const txid = "0123456789abcdef".repeat(4);
    const cases = [
      ["", "No wallet"],
      [undefined, "No wallet"],
      ["abcdefghijklmnopq", "abcdefghijklmnopq"],
      ["abcdefghijklmnopqr", "abcd...klmnopqr"],
      [txid, "0123...89abcdef"],
      [`${"ab12".repeat(10)}.bvtc`, "ab12...ab12.bvtc"],
      [`${"cd34".repeat(10)}.bvc`, "cd34...cd34.bvc"],
      // the last dot counts, not the first
      ["name.with.dots.and.more.bvc", "name...more.bvc"],
      // a dot among the first four characters: the tail is the last eight characters
      ["a.bcdefghijklmnopqrstu", "a.bc...nopqrstu"],
    ];
    for (const [input, expected] of cases) {
      assert.equal(state.call("shortenAddress", input), expected, `shortenAddress(${JSON.stringify(input)})`);
    }
  });

  test("networkDisplayName, activeBaseCoin and formatLargestFee on both networks", () => {
    const cases = [
      ["testnet", undefined, "Testnet / BVTC"],
      ["testnet", {}, "Testnet / BVTC"],
      ["testnet", { network: "mainnet", wallet_prefix: "BVC" }, "Mainnet / BVC"],
      ["testnet", { network: " devnet ", wallet_prefix: " XYZ " }, "Devnet / XYZ"],
      ["testnet", { network: "testnet", wallet_prefix: "   " }, "Testnet"],
      ["testnet", { network: "   ", wallet_prefix: "BVTC" }, "Network / BVTC"],
      ["mainnet", {}, "Mainnet / BVC"],
      ["mainnet", { wallet_prefix: "" }, "Mainnet / BVC"],
    ];
    for (const [network, info, expected] of cases) {
      state.run(`activeNetwork = ${JSON.stringify(network)}`);
      assert.equal(state.call("networkDisplayName", info), expected, `${network} ${JSON.stringify(info)}`);
    }
    state.run('activeNetwork = "mainnet"');
    assert.equal(state.call("activeBaseCoin"), "BVC");
    assert.equal(state.call("formatLargestFee", "1000000"), "0.01 BVC");
    state.run('activeNetwork = "testnet"');
    assert.equal(state.call("activeBaseCoin"), "BVTC");
    assert.equal(state.call("formatLargestFee", undefined), "0 BVTC");
  });

  test("formatNetworkTime and formatNumber fall back for missing values", () => {
    for (const value of [0, undefined, null, "", "abc", Number.NaN]) {
      assert.equal(state.call("formatNetworkTime", value), "--", `formatNetworkTime(${String(value)})`);
    }
    assert.notEqual(state.call("formatNetworkTime", 1700000000), "--");
    assert.equal(state.call("formatNumber", undefined), (0).toLocaleString());
    assert.equal(state.call("formatNumber", "not a number"), (0).toLocaleString());
    assert.equal(state.call("formatNumber", 1234567), (1234567).toLocaleString());
  });

  // In more zones than the test machine's own (often UTC): the person's zone, west or east of
  // UTC and off the whole hour, is the one written. The page's formatters are made as it loads.
  test("the kept date formatters write what Date's own locale methods write, in every time zone", () => {
    const cases = [0, 1700000000123, Date.UTC(2026, 11, 31, 23, 59, 59), Date.UTC(1999, 0, 1, 0, 0, 1), Number.NaN];
    const machineZone = process.env.TZ;
    try {
      for (const zone of ["UTC", "America/New_York", "Asia/Kolkata"]) {
        process.env.TZ = zone;
        const zoned = loadAppState();
        for (const ms of cases) {
          const [kept, own] = zoned.run(`(() => {
            const date = new Date(${ms});
            return [
              [localDateTimeText(date), localDateText(date), localTimeText(date)],
              [date.toLocaleString(), date.toLocaleDateString(), date.toLocaleTimeString()],
            ];
          })()`);
          assert.deepEqual(kept, own, `the date ${ms} in ${zone}`);
        }
      }
    } finally {
      if (machineZone === undefined) delete process.env.TZ;
      else process.env.TZ = machineZone;
    }
  });

  test("privateKeyImageSrc", () => {
    const cases = [
      ["", ""],
      [undefined, ""],
      ["  iVBORw0KGgo=  ", "data:image/png;base64,iVBORw0KGgo="],
      ["data:image/png;base64,AAAA", "data:image/png;base64,AAAA"],
    ];
    for (const [input, expected] of cases) {
      assert.equal(state.call("privateKeyImageSrc", input), expected);
    }
  });

  test("errorMessageText shows command failures unchanged and page errors with Error:", () => {
    assert.equal(state.call("errorMessageText", "Balance lookup failed: Timed out"), "Balance lookup failed: Timed out");
    assert.equal(state.run('errorMessageText(new Error("Network info lookup cancelled"))'), "Error: Network info lookup cancelled");
    assert.equal(state.run('errorMessageText(new TypeError("x is null"))'), "Error: x is null");
    assert.equal(state.call("errorMessageText", ""), "");
  });

  test("cssUrl keeps any image text inside its quoted string", () => {
    assert.equal(state.call("cssUrl", 'a"b\\c\nd'), 'url("a\\"b\\\\cd")');
  });
});

describe("reading a store again", () => {
  test("a store change reads the open view again at once, or after its running load; a closed one later", () => {
    // [view shown, wallet open, a load running, what follows the change, and the running load's end]
    const cases = [
      ["loans", true, false, ["forget", "load"]],
      ["loans", true, true, ["forget", "end", "forget", "load"]],
      ["dashboard", true, false, ["forget"]],
      ["dashboard", true, true, ["forget", "end"]],
      ["loans", false, false, ["forget"]],
    ];
    for (const [view, wallet, running, expected] of cases) {
      const state = loadAppState();
      state.run(`currentView = ${JSON.stringify(view)}; walletLoaded = ${wallet}; globalThis.seen = []; globalThis.running = ${running};
        globalThis.reload = storeReloader({
          view: "loans",
          running: () => running,
          forget: () => seen.push("forget"),
          load: () => seen.push("load"),
        });
        reload.follow();
        if (running) { running = false; seen.push("end"); reload.loadEnded(); }
        reload.loadEnded();`);
      assert.deepEqual(JSON.parse(state.run("JSON.stringify(seen)")), expected, `${view} ${wallet} ${running}`);
    }
  });
});

describe("amounts and short texts", () => {
  const state = loadAppState();

  test("decimalToAtomic takes digits with at most eight decimals and refuses the rest", () => {
    const cases = [
      ["1", 100000000n],
      ["0.1", 10000000n],
      ["1.", 100000000n],
      [" 2.5 ", 250000000n],
      ["0", 0n],
      ["0.00000001", 1n],
      ["184467440737.09551615", 18446744073709551615n],
      ["99999999999999999999", 9999999999999999999900000000n],
      [7, 700000000n],
      [".5", null],
      ["1.000000001", null],
      ["-1", null],
      ["+1", null],
      ["1e3", null],
      ["1,5", null],
      ["1.2.3", null],
      ["", null],
      ["   ", null],
      [null, null],
      [undefined, null],
      ["abc", null],
      ["\u0661", null], // a digit of another script
    ];
    for (const [input, expected] of cases) {
      assert.equal(state.call("decimalToAtomic", input), expected, `decimalToAtomic(${JSON.stringify(input)})`);
    }
  });

  test("atomicToDecimal always writes eight places", () => {
    const cases = [
      [0n, "0.00000000"],
      ["", "0.00000000"],
      [undefined, "0.00000000"],
      [123456789n, "1.23456789"],
      ["10000", "0.00010000"],
      [100000000n, "1.00000000"],
      ["18446744073709551615", "184467440737.09551615"],
      [-150000000n, "-1.50000000"],
    ];
    for (const [input, expected] of cases) {
      assert.equal(state.call("atomicToDecimal", input), expected, `atomicToDecimal(${String(input)})`);
    }
    for (const text of ["1", "0.1", "1.", "0.00000001", "123.45678901"]) {
      const back = state.call("atomicToDecimal", state.call("decimalToAtomic", text));
      assert.equal(state.call("decimalToAtomic", back), state.call("decimalToAtomic", text), text);
    }
  });

  test("truncateMiddle keeps texts up to left + right + 3 whole", () => {
    const cut = (length) => "abcdefghijklmnopqrstuvwxyz0123456789".slice(0, length);
    const cases = [
      [[cut(27)], cut(27)],
      [[cut(28)], "abcdefghijkl...qrstuvwxyz01"],
      [[""], ""],
      [[null], ""],
      [[undefined], ""],
      [[12345], "12345"],
      [[cut(10), 3, 3], "abc...hij"],
      [[cut(9), 3, 3], cut(9)],
    ];
    for (const [args, expected] of cases) {
      assert.equal(state.call("truncateMiddle", ...args), expected, `truncateMiddle(${JSON.stringify(args)})`);
    }
  });

  test("an address the native side can sign for without a node passes; anything else is refused as it would be", () => {
    const hex = "00112233445566778899aabbccddeeff00112233";
    const cases = [
      [`${hex}.bvtc`, true],
      [`  ${hex.toUpperCase()}.BVC `, true],
      ["bob.bvtc", true],
      [" Bob . BVTC ", true],
      ["abcdefghijklmnopqrst.bvc", true],
      [`${hex}.Bvtc`, false],
      [`${hex}0.bvtc`, false],
      [`${hex}2e02`, false],
      ["not-an-address.bvtc", false],
      ["abcdefghijklmnopqrstu.bvtc", false],
      ["bob.btc", false],
      ["bob", false],
      [".bvtc", false],
      ["", false],
    ];
    for (const [address, valid] of cases) {
      const expected = valid ? "" : "Receiver must be a valid short or vanity address.";
      assert.equal(state.call("shortOrVanityAddressFailure", address, "Receiver"), expected, JSON.stringify(address));
    }
  });

  test("an amount that arrived as a JSON number is used only when it is exact", () => {
    assert.equal(state.call("exactJsonAmount", 9007199254740991), 9007199254740991n);
    assert.equal(state.call("exactJsonAmount", "18446744073709551615"), 18446744073709551615n);
    assert.equal(state.call("exactJsonAmount", ""), 0n);
    for (const [value, message] of [
      [9007199254740992, "Balance is too large to be used exactly."],
      [1.5, "Balance is too large to be used exactly."],
      ["1.5", "Balance is not a whole number of atomic units."],
    ]) {
      assert.throws(() => state.call("exactJsonAmount", value, "Balance"), { message }, String(value));
    }
    assert.equal(state.call("balanceAtomicValue", { balance: 2 ** 60 }), 0n, "a rounded balance is not trusted");
    assert.equal(state.call("balanceAtomicValue", { balance: "x" }), 0n);
    assert.equal(state.call("balanceAtomicValue", {}), 0n);
  });

  test("the base coin balance is the first base row without an NFT series, on either network", () => {
    const rows = [
      { asset: "TOKEN", nft_series: 0, balance: "5" },
      { asset: "bvtc", nft_series: 3, balance: "7" },
      { asset: " bvtc ", balance: "250000000" },
      { asset: "BVTC", nft_series: 0, balance: "9" },
      { asset: "BVC", nft_series: 0, balance: "42" },
    ];
    state.context.rows = rows;
    state.run("activeWalletBalances = rows; activeNetwork = 'testnet'");
    assert.equal(state.call("baseCoinBalanceAtomic"), 250000000n);
    assert.equal(state.call("isBaseTransferAsset", " bvtc "), true);
    assert.equal(state.call("isBaseTransferAsset", "BVC"), false);
    state.run("activeNetwork = 'mainnet'");
    assert.equal(state.call("baseCoinBalanceAtomic"), 42n);
    assert.equal(state.call("isBaseTransferAsset", "bvc"), true);
    state.run("activeWalletBalances = []; activeNetwork = 'testnet'");
    assert.equal(state.call("baseCoinBalanceAtomic"), 0n);
  });
});

describe("calls by name and calls of commands", () => {
  const sources = Object.fromEntries(LOAD_ORDER.map((name) => [name, readPageScript(name)]));

  test("every screen is built: no script calls a page function by name or reaches into globalThis", () => {
    const called = [];
    const opaque = [];
    for (const [script, source] of Object.entries(sources)) {
      const found = lateBoundCalls(source);
      called.push(...found.names.map((name) => `${script} ${name}`));
      opaque.push(...found.opaque.map((where) => `${script} ${where}`));
    }
    assert.deepEqual(called, [], "a page function is called directly");
    assert.deepEqual(opaque, [], "a script reaches other scripts' functions by their names");
  });

  test("a call by name that is not a plain string or goes through globalThis is reported", () => {
    const found = lateBoundCalls(
      'function callPageFunction(name) { return globalThis[name]; }\ncallPageFunction("a");\nhasPageFunction(name);\nglobalThis.b();\nglobalThis.invoke;\n',
    );
    assert.deepEqual(found.names, ["a"]);
    assert.deepEqual(found.opaque, ["line 3: hasPageFunction without a string name", "line 4: globalThis.b"]);
  });

  test("every command the page invokes is in the command table with exactly its argument keys", () => {
    const table = new Map();
    const text = readFileSync(path.join(frontendDir, "..", "app", "tests", "data", "command_table.txt"), "utf8");
    for (const line of text.split("\n")) {
      if (line.trim() === "" || line.startsWith("#")) continue;
      const [name, , , ...args] = line.trim().split(/\s+/);
      table.set(name, args.map((arg) => arg.split(":")[0]));
    }
    assert.equal(table.size, 92);
    const problems = [];
    const generic = [];
    let checked = 0;
    for (const [script, source] of Object.entries(sources)) {
      for (const call of invokedCommands(source)) {
        const where = `${script}:${call.line}`;
        if (call.name === null) {
          generic.push(script);
          continue;
        }
        checked += 1;
        if (!table.has(call.name)) {
          problems.push(`${where} ${call.name}: no such command`);
          continue;
        }
        if (call.keys === null) {
          problems.push(`${where} ${call.name}: arguments not written as an object literal`);
          continue;
        }
        const expected = [...table.get(call.name)].sort();
        const given = [...call.keys].sort();
        if (JSON.stringify(expected) !== JSON.stringify(given)) {
          problems.push(`${where} ${call.name}: keys ${given.join(",") || "none"}, the command takes ${expected.join(",") || "none"}`);
        }
      }
    }
    assert.deepEqual(problems, []);
    assert.deepEqual(generic, ["form_actions"], "only the form action invokes a command named by its caller");
    assert.ok(checked >= 20, `${checked} calls checked`);
  });

  test("the contract check reads form actions and plain calls alike", () => {
    const calls = invokedCommands(`
      invoke("a", { x: 1, y });
      invoke("b");
      invoke(name, args);
      runTransactionFormAction({ command: "c", broadcastNode: "required", payload: () => ({ z: 1 }) });
      runTransactionFormAction({ command: "d", payload: build });
      runSavedOfferAction({ command: "e", broadcastNode: "passed", payload: () => ({ w: 2 }) });
      runTransactionFormAction({ command: "f", broadcastNode: "required", signs: false, payload: () => ({ v: 3 }) });
    `);
    assert.deepEqual(
      calls.map(({ name, keys, road }) => [name, keys, road]),
      [
        ["a", ["x", "y"], false], ["b", [], false], [null, null, false], ["c", ["z", "walletKey", "broadcastNode"], true], ["d", null, true],
        ["e", ["w", "walletKey", "broadcastNode"], true], ["f", ["v", "broadcastNode"], true],
      ],
    );
  });

  // The commands that sign or broadcast, from the command table: a name beginning with sign_,
  // broadcast_ or save_ that takes the wallet key, or broadcasts a file signed before.
  const signingCommands = () => {
    const text = readFileSync(path.join(frontendDir, "..", "app", "tests", "data", "command_table.txt"), "utf8");
    const names = [];
    for (const line of text.split("\n")) {
      if (line.trim() === "" || line.startsWith("#")) continue;
      const [name, , , ...args] = line.trim().split(/\s+/);
      if (!/^(?:sign|broadcast|save)_/.test(name)) continue;
      if (name.startsWith("broadcast_") || args.some((arg) => arg.startsWith("walletKey:"))) names.push(name);
    }
    return names;
  };

  test("the summary check sees a road's own summary and one it spreads, and skips a road that signs nothing", () => {
    const missing = roadsWithoutSummary(`
      function a() { const form = { summary: () => null }; runTransactionFormAction({ ...form, command: "a" }); }
      function b() { const form = { setMessage }; runTransactionFormAction({ ...form, command: "b" }); }
      runSavedOfferAction({ command: "c", summary: () => null });
      runTransactionFormAction({ command: "d", signs: false });
      runTransactionFormAction({ command: "e", signs: true });
    `);
    assert.deepEqual(missing, ["3 b", "6 e"]);
  });

  test("only the signing road invokes a command that signs or broadcasts; every view goes through it", () => {
    const signing = new Set(signingCommands());
    assert.ok(signing.has("sign_unbroadcast_transaction") && signing.has("broadcast_unbroadcast_transaction") && signing.has("save_swap_offer"));
    assert.ok(!signing.has("save_gui_settings") && !signing.has("save_history_export"));
    const outside = [];
    const roads = new Set();
    for (const [script, source] of Object.entries(sources)) {
      for (const call of invokedCommands(source)) {
        if (!signing.has(call.name)) continue;
        if (call.road) roads.add(call.name);
        else if (script !== "form_actions") outside.push(`${script}:${call.line} ${call.name}`);
      }
    }
    assert.deepEqual(outside, [], "a script invokes a signing command itself");
    // Every road that asks for the key shows what it signs.
    const unsaid = Object.entries(sources).flatMap(([script, source]) => roadsWithoutSummary(source).map((where) => `${script}:${where}`));
    assert.deepEqual(unsaid, [], "a signing road asks for the key without saying what it signs");
    // The saved review's sign and broadcast and Address Data's delete are roads like the forms'.
    for (const name of ["sign_unbroadcast_transaction", "broadcast_unbroadcast_transaction", "broadcast_delete_storage_transaction"]) {
      assert.ok(roads.has(name), `${name} goes through the signing road`);
    }
  });
});
