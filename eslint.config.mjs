// Lint rules for the page, the scripts the shells put into it, and the page tests. The page scripts are classic scripts that share one
// global namespace, so the names each script declares at its top level are handed to the others
// as globals; no-undef then still catches a misspelt or missing name.
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import js from "@eslint/js";
import globals from "globals";
import nounsanitized from "eslint-plugin-no-unsanitized";
import * as espree from "espree";

const pageScriptDir = "frontend/js";

function pageScriptGlobals() {
  const names = {};
  for (const file of readdirSync(pageScriptDir).filter((name) => name.endsWith(".js"))) {
    const source = readFileSync(path.join(pageScriptDir, file), "utf8");
    let program;
    try {
      program = espree.parse(source, { ecmaVersion: "latest", sourceType: "script" });
    } catch {
      continue; // the file's own lint run reports the syntax error
    }
    for (const node of program.body) {
      if (node.type === "FunctionDeclaration" || node.type === "ClassDeclaration") {
        names[node.id.name] = "readonly";
      } else if (node.type === "VariableDeclaration") {
        for (const declarator of node.declarations) {
          if (declarator.id.type === "Identifier") {
            names[declarator.id.name] = node.kind === "const" ? "readonly" : "writable";
          }
        }
      }
    }
  }
  return names;
}

export default [
  { ignores: ["build*/**", "node_modules/**", "test-output/**"] },
  js.configs.recommended,
  {
    files: ["frontend/**/*.js"],
    languageOptions: {
      ecmaVersion: "latest",
      sourceType: "script",
      globals: { ...globals.browser, ...pageScriptGlobals(), invoke: "readonly" },
    },
    plugins: { "no-unsanitized": nounsanitized },
    rules: {
      // Outside text goes in through textContent, new Option(...) or dataset, never as markup.
      "no-unsanitized/method": "error",
      "no-unsanitized/property": "error",
      // The page keeps nothing in browser storage.
      "no-restricted-globals": ["error", "localStorage", "sessionStorage", "indexedDB"],
      "no-restricted-properties": [
        "error",
        { object: "document", property: "cookie", message: "The page keeps nothing in cookies." },
        { object: "window", property: "localStorage", message: "The page keeps nothing in browser storage." },
        { object: "window", property: "sessionStorage", message: "The page keeps nothing in browser storage." },
      ],
      "no-redeclare": ["error", { builtinGlobals: false }],
      "no-unused-vars": ["error", { vars: "local", args: "after-used" }],
      eqeqeq: ["error", "always", { null: "ignore" }],
    },
  },
  {
    // The scripts the shells put into the page before its own: each runs alone, in the page or
    // in a script world of its own, and defines what it gives the page on globalThis.
    files: ["app/src/shell/page/**/*.js"],
    languageOptions: {
      ecmaVersion: "latest",
      sourceType: "script",
      globals: { ...globals.browser },
    },
    rules: {
      "no-unsanitized/method": "error",
      "no-unsanitized/property": "error",
      eqeqeq: ["error", "always", { null: "ignore" }],
    },
    plugins: { "no-unsanitized": nounsanitized },
  },
  {
    files: ["scripts/**/*.mjs", "eslint.config.mjs"],
    languageOptions: {
      ecmaVersion: "latest",
      sourceType: "module",
      globals: { ...globals.node },
    },
  },
  {
    // Browser tests hand functions to the page, where the page's globals are in scope.
    files: ["tests/page/**/*.mjs"],
    languageOptions: {
      ecmaVersion: "latest",
      sourceType: "module",
      globals: { ...globals.node, ...globals.browser, ...pageScriptGlobals(), invoke: "readonly" },
    },
  },
];
