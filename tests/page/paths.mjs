import path from "node:path";
import { fileURLToPath } from "node:url";

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
export const frontendDir = path.join(repoRoot, "frontend");
export const artefactDir = path.join(repoRoot, "build", "page-test-output");
