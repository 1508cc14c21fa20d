// Every locked npm package must install and run on the Node.js of Debian 12 (bookworm and its
// security updates), which ./scripts/setup.sh installs and nothing newer.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import semver from "semver";

const debianNode = "18.20.4";

// Packages whose declared range leaves Debian's Node out only for a path we never take. entities
// asks for 20.19 because CommonJS callers reach it through require() of an ES module; the one
// package using it, markdown-it, is loaded from its ES module build, which Node 18 runs.
// pdfjs-dist asks for 20 for its Node.js build; the program bundles only its browser build, which
// runs in the web engine and is never loaded by Node.
const outsideOnlyForAPathNotTaken = new Set(["node_modules/entities", "node_modules/pdfjs-dist"]);

test("the locked packages all admit Debian 12's Node.js", () => {
  const lock = JSON.parse(readFileSync(new URL("../../package-lock.json", import.meta.url), "utf8"));
  const refusing = Object.entries(lock.packages)
    .filter(([path]) => !outsideOnlyForAPathNotTaken.has(path))
    .map(([path, p]) => ({ path, version: p.version, range: p.engines?.node }))
    .filter(({ range }) => typeof range === "string" && !semver.satisfies(debianNode, range))
    .map(({ path, version, range }) => `${path}@${version} wants Node ${range}`);
  assert.deepEqual(refusing, []);
});
