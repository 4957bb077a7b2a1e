// The page's script list and their top-level names, read from the files themselves.
import { readFileSync } from "node:fs";
import path from "node:path";
import vm from "node:vm";
import * as eslintScope from "eslint-scope";
import * as espree from "espree";
import { frontendDir } from "./paths.mjs";

// Script names in the order index.html loads them.
export function pageScriptOrder(html = readFileSync(path.join(frontendDir, "index.html"), "utf8")) {
  return [...html.matchAll(/<script\b[^>]*\bsrc="js\/([a-z_]+)\.js"[^>]*><\/script>/g)].map((m) => m[1]);
}

// The scripts of the transaction history, in load order: the decoder, the display rows, the
// store's documents, the store, its sync, and the dashboard's recent transactions.
export const TRANSACTION_HISTORY_SCRIPTS = [
  "transaction_decoder", "history_display", "history_documents", "history_store", "history_store_sync",
  "recent_transactions",
];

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

// Runs app_state and the library scripts, then any further scripts named, in a context without a
// page, for their pure helpers: every element lookup finds nothing, as when a hook is missing.
export function loadAppState(...scripts) {
  return loadPageScripts(scripts);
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

const ELEMENT_LOOKUPS = ["pageHook", "pageHooks"];
const DOCUMENT_LOOKUPS = ["querySelector", "querySelectorAll", "getElementById", "getElementsByClassName", "getElementsByTagName"];

function isElementLookup(node) {
  if (node.type !== "CallExpression") return false;
  const callee = node.callee;
  if (callee.type === "Identifier") return ELEMENT_LOOKUPS.includes(callee.name);
  return (
    callee.type === "MemberExpression" &&
    callee.object.type === "Identifier" &&
    callee.object.name === "document" &&
    !callee.computed &&
    DOCUMENT_LOOKUPS.includes(callee.property.name)
  );
}

const FUNCTION_NODES = ["FunctionExpression", "ArrowFunctionExpression", "FunctionDeclaration"];

// The nodes of an expression that run when it is evaluated: every node outside a function body.
function runsAtLoad(node) {
  const nodes = [];
  const visit = (current) => {
    if (!current || typeof current.type !== "string" || FUNCTION_NODES.includes(current.type)) return;
    nodes.push(current);
    for (const value of Object.values(current)) {
      if (Array.isArray(value)) value.forEach(visit);
      else if (value && typeof value === "object") visit(value);
    }
  };
  visit(node);
  return nodes;
}

// Top-level names a script gives an element found at load, by any lookup (a data hook, an id, a
// selector), also when the lookup is wrapped (`Array.from(document.querySelectorAll(...))`).
export function elementHandles(source) {
  const handles = [];
  for (const node of parseScript(source).body) {
    if (node.type !== "VariableDeclaration") continue;
    for (const declarator of node.declarations) {
      if (declarator.id.type !== "Identifier" || !declarator.init) continue;
      if (runsAtLoad(declarator.init).some(isElementLookup)) handles.push({ name: declarator.id.name, line: node.loc.start.line });
    }
  }
  return handles;
}

// The expressions a pattern of an assignment or a loop head writes: a name, a member, or each
// target of a destructuring pattern (`{ a, b: c.d, ...e }`, `[f, g = 1]`).
function patternTargets(pattern) {
  switch (pattern?.type) {
    case "Identifier":
    case "MemberExpression":
      return [pattern];
    case "ObjectPattern":
      return pattern.properties.flatMap((property) => patternTargets(property.type === "RestElement" ? property.argument : property.value));
    case "ArrayPattern":
      return pattern.elements.flatMap((element) => patternTargets(element));
    case "AssignmentPattern":
      return patternTargets(pattern.left);
    case "RestElement":
      return patternTargets(pattern.argument);
    default:
      return [];
  }
}

// Methods that change the array, map or set they are called on.
const MUTATING_METHODS = new Set([
  "push", "pop", "shift", "unshift", "splice", "sort", "reverse", "fill", "copyWithin", "set", "add", "delete", "clear",
]);
// Calls that change the object given first.
const OBJECT_WRITERS = new Set(["assign", "defineProperty", "defineProperties", "setPrototypeOf"]);

// What a node writes: the targets of an assignment, `++`/`--`, a `for (… of/in …)` head without
// a declaration, `delete`, a mutating method's object (`list.push(x)`) and the object that
// `Object.assign(target, …)` and its kind change.
function writeTargets(node) {
  switch (node.type) {
    case "AssignmentExpression":
      return patternTargets(node.left);
    case "UpdateExpression":
      return [node.argument];
    case "ForOfStatement":
    case "ForInStatement":
      return node.left.type === "VariableDeclaration" ? [] : patternTargets(node.left);
    case "UnaryExpression":
      return node.operator === "delete" ? [node.argument] : [];
    case "CallExpression": {
      const callee = node.callee;
      if (callee.type !== "MemberExpression" || callee.computed) return [];
      if (callee.object.type === "Identifier" && callee.object.name === "Object" && OBJECT_WRITERS.has(callee.property.name)) {
        return node.arguments.slice(0, 1);
      }
      return MUTATING_METHODS.has(callee.property.name) ? [callee.object] : [];
    }
    default:
      return [];
  }
}

// Names a script assigns anywhere in its code (`name = ...`, `name += ...`, `name++`, a
// destructuring assignment, a `for (name of …)` head), with the line of each assignment.
export function assignedNames(source) {
  const assigned = [];
  for (const node of walk(parseScript(source))) {
    if (node.type === "UnaryExpression" || node.type === "CallExpression") continue;
    for (const target of writeTargets(node)) {
      if (target.type === "Identifier") assigned.push({ name: target.name, line: node.loc.start.line });
    }
  }
  return assigned;
}

// The library scripts, in load order after app_state: helpers the views share, with no view of
// their own.
export const LIBRARY_SCRIPTS = [
  "node_calls", "nft_ownership", "runtime_settings", "form_actions", "offer_forms", "transaction_decoder",
  "history_display", "history_documents", "history_store", "loan_contracts",
];

// Runs the session record, app_state, the library scripts and the given later scripts, in load
// order, in one context without a page, for the pure helpers they hold; `globals` adds names the
// scripts find (a bridge, a clock).
export function loadPageScripts(names, globals = {}) {
  const document = {
    querySelector: () => null,
    querySelectorAll: () => [],
    getElementById: () => null,
    addEventListener: () => {},
  };
  const context = vm.createContext({ document, console, setTimeout, clearTimeout, setInterval, clearInterval, ...globals });
  // A script named that is a library script already is run once, in its place.
  for (const name of new Set(["session_store", "app_state", ...LIBRARY_SCRIPTS, ...names])) {
    vm.runInContext(readPageScript(name), context, { filename: `${name}.js` });
  }
  return {
    context,
    run: (expression) => vm.runInContext(expression, context),
    call: (name, ...args) => vm.runInContext(name, context)(...args),
  };
}

// Every node of a parsed script, depth first.
function* walk(node) {
  if (!node || typeof node.type !== "string") return;
  yield node;
  for (const [key, value] of Object.entries(node)) {
    if (key === "parent") continue;
    if (Array.isArray(value)) for (const child of value) yield* walk(child);
    else if (value && typeof value === "object") yield* walk(value);
  }
}

function parseScript(source) {
  return espree.parse(source, { ecmaVersion: "latest", sourceType: "script", loc: true });
}

const LATE_BOUND_HELPERS = ["callPageFunction", "hasPageFunction"];

const stringLiteral = (node) => (node?.type === "Literal" && typeof node.value === "string" ? node.value : null);

// Functions a script calls by name (`callPageFunction("name")`, `hasPageFunction("name")`), and
// the places where a call by name is not a plain string, or where a script reaches into
// globalThis by itself, which would hide the name from this list.
export function lateBoundCalls(source) {
  const names = [];
  const opaque = [];
  const program = parseScript(source);
  // The two helpers themselves are where the lookup by name happens.
  const helpers = program.body.filter(
    (node) => node.type === "FunctionDeclaration" && LATE_BOUND_HELPERS.includes(node.id.name),
  );
  const inHelper = (node) => helpers.some((helper) => node.start >= helper.start && node.end <= helper.end);
  for (const node of walk(program)) {
    if (inHelper(node)) continue;
    if (node.type === "CallExpression" && node.callee.type === "Identifier" && LATE_BOUND_HELPERS.includes(node.callee.name)) {
      const name = stringLiteral(node.arguments[0]);
      if (name === null) opaque.push(`line ${node.loc.start.line}: ${node.callee.name} without a string name`);
      else names.push(name);
    }
    if (node.type === "MemberExpression" && node.object.type === "Identifier" && node.object.name === "globalThis") {
      const property = node.computed ? "[...]" : node.property.name;
      // The command bridge is the one global the shell puts there.
      if (property !== "invoke") opaque.push(`line ${node.loc.start.line}: globalThis.${property}`);
    }
  }
  return { names, opaque };
}

function objectKeys(node) {
  if (node?.type !== "ObjectExpression") return null;
  const keys = [];
  for (const property of node.properties) {
    if (property.type !== "Property" || property.computed) return null;
    keys.push(property.key.name ?? property.key.value);
  }
  return keys;
}

// The object literal that a payload named by a function of the same script returns last.
function returnedObject(program, node) {
  if (node?.type !== "Identifier") return null;
  const declaration = program.body.find((entry) => entry.type === "FunctionDeclaration" && entry.id.name === node.name);
  const statements = declaration?.body.body ?? [];
  const last = statements[statements.length - 1];
  return last?.type === "ReturnStatement" ? last.argument : null;
}

function propertyValue(object, name) {
  return object.properties.find((property) => property.type === "Property" && (property.key.name ?? property.key.value) === name)?.value;
}

// The two roads of a form action: every form's, and the offer forms' one over it.
const FORM_ACTIONS = ["runTransactionFormAction", "runSavedOfferAction"];

// The commands a script invokes with their argument keys: `invoke("name", { ... })` (keys null
// when the arguments are not an object literal) and the form actions (FORM_ACTIONS), whose
// arguments are the payload's keys, `walletKey` unless the action signs nothing (`signs: false`)
// and `broadcastNode` when it is asked for. `road` says which: a form action, or a plain call.
export function invokedCommands(source) {
  const calls = [];
  const program = parseScript(source);
  for (const node of walk(program)) {
    if (node.type !== "CallExpression" || node.callee.type !== "Identifier") continue;
    const line = node.loc.start.line;
    if (node.callee.name === "invoke") {
      const name = stringLiteral(node.arguments[0]);
      const keys = node.arguments.length < 2 ? [] : objectKeys(node.arguments[1]);
      calls.push({ line, name, keys, road: false });
    } else if (FORM_ACTIONS.includes(node.callee.name) && node.arguments[0]?.type === "ObjectExpression") {
      const form = node.arguments[0];
      const payload = propertyValue(form, "payload");
      const body = payload?.type === "ArrowFunctionExpression" ? payload.body : returnedObject(program, payload);
      let keys = objectKeys(body);
      const signs = propertyValue(form, "signs");
      const unsigned = signs?.type === "Literal" && signs.value === false;
      if (keys) keys = [...keys, ...(unsigned ? [] : ["walletKey"]), ...(propertyValue(form, "broadcastNode") ? ["broadcastNode"] : [])];
      calls.push({ line, name: stringLiteral(propertyValue(form, "command")), keys, road: true });
    }
  }
  return calls;
}

// The names a road's object literal gives, with those of an object it spreads that the same
// script declares as an object literal (`const form = { ... }; run({ ...form, command })`), the
// last such declaration before the call.
function roadPropertyNames(program, road) {
  const names = new Set();
  for (const property of road.properties) {
    if (property.type === "Property" && !property.computed) names.add(property.key.name ?? property.key.value);
    if (property.type !== "SpreadElement" || property.argument.type !== "Identifier") continue;
    let spread = null;
    for (const node of walk(program)) {
      if (node.type === "VariableDeclarator" && node.id.type === "Identifier" && node.id.name === property.argument.name &&
        node.init?.type === "ObjectExpression" && node.loc.start.line <= road.loc.start.line) spread = node.init;
    }
    for (const name of spread ? roadPropertyNames(program, spread) : []) names.add(name);
  }
  return names;
}

// The signing roads a script starts that ask for the wallet key without saying what it signs:
// every form action (FORM_ACTIONS) with an object literal, unless it signs nothing
// (`signs: false`), must give a `summary`. Answers "<line> <command>" for each that does not.
export function roadsWithoutSummary(source) {
  const program = parseScript(source);
  const missing = [];
  for (const node of walk(program)) {
    if (node.type !== "CallExpression" || node.callee.type !== "Identifier" || !FORM_ACTIONS.includes(node.callee.name)) continue;
    const road = node.arguments[0];
    if (road?.type !== "ObjectExpression") continue;
    const signs = propertyValue(road, "signs");
    if (signs?.type === "Literal" && signs.value === false) continue;
    if (!roadPropertyNames(program, road).has("summary")) missing.push(`${node.loc.start.line} ${stringLiteral(propertyValue(road, "command"))}`);
  }
  return missing;
}

// The scripts that wire every view to the others: they load last and may name any script.
export const ROUTER_SCRIPTS = ["navigation_actions", "modals_events"];

// The global objects a script may reach the page's names through.
const GLOBAL_OBJECTS = new Set(["window", "self", "globalThis"]);

// The name a member expression of `window`, `self` or `globalThis` reaches (`window.other`,
// `self["other"]`), or null.
function nameThroughGlobal(node, isGlobal) {
  if (node.type !== "MemberExpression" || node.object.type !== "Identifier" || !GLOBAL_OBJECTS.has(node.object.name)) return null;
  if (!isGlobal(node.object)) return null;
  if (!node.computed) return node.property;
  return stringLiteral(node.property) === null ? null : { ...node.property, name: node.property.value };
}

// The page's name a write lands in: `a`, `a.b.c` and `a[i]` write into `a`, and
// `window.a.b` into `a`.
function writtenName(target, isGlobal) {
  let node = target;
  while (node.type === "MemberExpression") {
    const reached = nameThroughGlobal(node, isGlobal);
    if (reached) return reached;
    node = node.object;
  }
  return node.type === "Identifier" && isGlobal(node) ? node : null;
}

// The page's top-level names a script reaches for, resolved by scope (a local of the same name is
// not the page's), also through `window.`, `self.` or `globalThis.`; and the ones it writes
// (writeTargets: a name assigned, or an object written into or changed by a method or call).
export function pageNamesUsed(source) {
  const program = espree.parse(source, { ecmaVersion: "latest", sourceType: "script", loc: true, range: true });
  const scopes = eslintScope.analyze(program, { ecmaVersion: 2022, sourceType: "script" });
  const fromPage = (reference) => !reference.resolved || reference.resolved.scope.type === "global";
  const used = [];
  const globalIdentifiers = new Set();
  for (const scope of scopes.scopes) {
    for (const reference of scope.references) {
      if (!fromPage(reference)) continue;
      globalIdentifiers.add(reference.identifier.range[0]);
      used.push({ name: reference.identifier.name, line: reference.identifier.loc.start.line, write: false });
    }
  }
  const isGlobal = (identifier) => globalIdentifiers.has(identifier.range[0]);
  for (const node of walk(program)) {
    const reached = nameThroughGlobal(node, isGlobal);
    if (reached) used.push({ name: reached.name, line: reached.loc.start.line, write: false });
    for (const target of writeTargets(node)) {
      const name = writtenName(target, isGlobal);
      if (name) used.push({ name: name.name, line: name.loc.start.line, write: true });
    }
  }
  return used;
}

// Every place, one per script and name, where a script names what no script before it defines,
// or writes into an object that another script defines; the router scripts are left out. `order`
// lists the scripts in load order, `sources` maps each to its text.
export function namesBeforeTheirScript(order, sources) {
  const owner = new Map();
  order.forEach((script, index) => {
    for (const { name } of topLevelNames(sources[script])) owner.set(name, index);
  });
  const found = new Map();
  order.forEach((script, index) => {
    if (ROUTER_SCRIPTS.includes(script)) return;
    const used = pageNamesUsed(sources[script]).sort((a, b) => a.line - b.line);
    for (const { name, line, write } of used) {
      if (!owner.has(name) || owner.get(name) === index) continue;
      const later = owner.get(name) > index;
      if (!later && !write) continue;
      const key = `${script}:${name}`;
      if (found.has(key)) continue;
      const how = later ? "names" : "writes into";
      found.set(key, `${script}.js:${line} ${how} ${name} of ${order[owner.get(name)]}.js`);
    }
  });
  return [...found.values()];
}

// The tier of a script: 0 the session record, 1 app_state, 2 a library script, 3 a view or form,
// 4 the router.
export function scriptTier(script) {
  if (script === "session_store") return 0;
  if (script === "app_state") return 1;
  if (LIBRARY_SCRIPTS.includes(script)) return 2;
  return ROUTER_SCRIPTS.includes(script) ? 4 : 3;
}

// Every view that names another view (a view names the tiers below it; only the router names a
// view), as "<view> -> <other view>: <names>", the names sorted, the edges in load order.
export function viewToViewEdges(order, sources) {
  const owner = new Map();
  for (const script of order) for (const { name } of topLevelNames(sources[script])) owner.set(name, script);
  const edges = new Map();
  for (const script of order) {
    if (scriptTier(script) !== 3) continue;
    for (const { name } of pageNamesUsed(sources[script])) {
      const other = owner.get(name);
      if (!other || other === script || scriptTier(other) !== 3) continue;
      const key = `${script} -> ${other}`;
      if (!edges.has(key)) edges.set(key, new Set());
      edges.get(key).add(name);
    }
  }
  return [...edges].map(([key, names]) => `${key}: ${[...names].sort().join(" ")}`);
}
