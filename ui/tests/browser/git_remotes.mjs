// Real git remotes for the browser tests: a bare repository with one commit on main in a folder
// of the test's own, and the author's clone that pushes more to it. git's output is text.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after } from "node:test";

export const git = (cwd, ...args) =>
  execFileSync("git", ["-c", "user.name=Test", "-c", "user.email=t@example.invalid", ...args], {
    cwd,
    stdio: ["ignore", "pipe", "pipe"],
    encoding: "utf8",
  });

// A work folder removed after the file's tests, and the remotes made in it; `files` (name to
// content) is what the first commit holds.
export function gitWork(prefix) {
  const work = mkdtempSync(path.join(tmpdir(), prefix));
  after(() => rmSync(work, { recursive: true, force: true }));
  const remote = (name, files = { README: "first\n" }) => {
    const bare = path.join(work, `${name}.git`);
    const author = path.join(work, `${name}-author`);
    git(work, "init", "-q", "--bare", "-b", "main", bare);
    git(work, "clone", "-q", bare, author);
    git(author, "checkout", "-q", "-b", "main");
    for (const [file, text] of Object.entries(files)) writeFileSync(path.join(author, file), text);
    git(author, "add", ...Object.keys(files));
    git(author, "commit", "-q", "-m", "first");
    git(author, "push", "-q", "origin", "main");
    return { url: `file://${bare}`, bare, author };
  };
  return { work, remote };
}

// A commit of `text` pushed by the author's clone.
export function push(author, text) {
  writeFileSync(path.join(author, "README"), text);
  git(author, "commit", "-q", "-am", text.trim());
  git(author, "push", "-q", "origin", "main");
}
