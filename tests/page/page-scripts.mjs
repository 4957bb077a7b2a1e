// The page's script list and their top-level names, read from the files themselves.
import { readFileSync } from "node:fs";
import path from "node:path";
import vm from "node:vm";
import * as espree from "espree";
import { frontendDir } from "./paths.mjs";

// Script names in the order index.html loads them.
export function pageScriptOrder(html = readFileSync(path.join(frontendDir, "index.html"), "utf8")) {
  return [...html.matchAll(/<script\b[^>]*\bsrc="js\/([a-z_]+)\.js"[^>]*><\/script>/g)].map((m) => m[1]);
}

export function readPageScript(name) {
  return readFileSync(path.join(frontendDir, "js", `${name}.js`), "utf8");
}

// Names a classic script declares at its top level, with their kind.
export function topLevelNames(source) {
  const program = espree.parse(source, { ecmaVersion: "latest", sourceType: "script" });
  const names = [];
  for (const node of program.body) {
    if (node.type === "FunctionDeclaration" || node.type === "ClassDeclaration") {
      names.push({ name: node.id.name, kind: node.type === "FunctionDeclaration" ? "function" : "class" });
    } else if (node.type === "VariableDeclaration") {
      for (const declarator of node.declarations) {
        if (declarator.id.type === "Identifier") names.push({ name: declarator.id.name, kind: node.kind });
      }
    }
  }
  return names;
}

// Every name declared at the top level of more than one script (the page shares one global
// namespace, so the later declaration would fail or silently replace the earlier one).
export function repeatedTopLevelNames(sources) {
  const owners = new Map();
  for (const [script, source] of Object.entries(sources)) {
    for (const { name } of topLevelNames(source)) {
      if (!owners.has(name)) owners.set(name, []);
      owners.get(name).push(script);
    }
  }
  return [...owners].filter(([, scripts]) => scripts.length > 1).map(([name, scripts]) => ({ name, scripts }));
}

// Runs app_state, then any further scripts named, in a context without a page, for their pure
// helpers: every element lookup finds nothing, as when a hook is missing.
export function loadAppState(...scripts) {
  const document = { querySelector: () => null, querySelectorAll: () => [], getElementById: () => null };
  const context = vm.createContext({ document, console });
  for (const name of ["app_state", ...scripts]) {
    vm.runInContext(readPageScript(name), context, { filename: `${name}.js` });
  }
  return {
    context,
    run: (expression) => vm.runInContext(expression, context),
    call: (name, ...args) => vm.runInContext(name, context)(...args),
  };
}

// Handles a script finds by a data hook at load (`const x = pageHook("...")`).
export function hookHandles(source) {
  const program = espree.parse(source, { ecmaVersion: "latest", sourceType: "script" });
  const handles = [];
  for (const node of program.body) {
    if (node.type !== "VariableDeclaration") continue;
    for (const declarator of node.declarations) {
      const init = declarator.init;
      if (init?.type === "CallExpression" && init.callee.type === "Identifier" && init.callee.name === "pageHook") {
        handles.push({ name: declarator.id.name, hook: init.arguments[0]?.value });
      }
    }
  }
  return handles;
}
