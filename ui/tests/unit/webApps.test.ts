import { describe, expect, it } from "vitest";
import { webAppHost, webAppInitial, webAppPath, webAppShortcutKey, webAppTone } from "../../src/lib/webApps";

describe("web-app labels", () => {
  it.each([
    [0, "Ctrl+5"],
    [4, "Ctrl+9"],
    [5, null],
    [-1, null],
  ])("position %i has the shortcut %s", (index, key) => {
    expect(webAppShortcutKey(index)).toBe(key);
  });

  it.each([
    ["https://github.com/org/repo?tab=1#top", "github.com", "/org/repo?tab=1#top"],
    ["http://localhost:3000/", "localhost:3000", ""],
    ["https://[::1]:8443/x", "[::1]:8443", "/x"],
    ["https://bad host/a/b", "bad host", ""],
    ["not an address/with/path", "not an address", ""],
  ])("%s has host %s and path %s", (url, host, path) => {
    expect(webAppHost(url)).toBe(host);
    expect(webAppPath(url)).toBe(path);
  });

  it("names the icon by the name, else the host, else a question mark", () => {
    expect(webAppInitial({ name: "  linear", url: "https://linear.app/" })).toBe("L");
    expect(webAppInitial({ name: "", url: "https://gitlab.com/" })).toBe("G");
    expect(webAppInitial({ name: "", url: "" })).toBe("?");
    expect(webAppInitial({ name: "𝒳yz", url: "" })).toBe("𝒳");
  });

  it("picks the tone from the address's hash as unsigned 32 bits", () => {
    // hash("") = 0 → brand; hash("a") = 97 → 97 % 6 = 1 → green.
    expect(webAppTone("")).toBe("brand");
    expect(webAppTone("a")).toBe("green");
    // A long address overflows 32 bits; the hash wraps instead of growing.
    let hash = 0;
    const url = "https://example.com/" + "x".repeat(200);
    for (const ch of url) hash = (hash * 31 + ch.charCodeAt(0)) % 2 ** 32;
    expect(webAppTone(url)).toBe(["brand", "green", "blue", "violet", "amber", "teal"][hash % 6]);
  });
});
