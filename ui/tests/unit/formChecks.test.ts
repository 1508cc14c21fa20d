import { describe, expect, it } from "vitest";
import { emailError, kEmailFormError } from "../../src/lib/formChecks";

describe("emailError", () => {
  it.each([
    ["", null],
    ["   ", null],
    ["dev@example.com", null],
    ["  dev@example.com  ", null],
    ["first.last+tag@mail.example.co", null],
    ["用户@例子.中国", null],
    ["notanemail", kEmailFormError],
    ["dev@", kEmailFormError],
    ["@example.com", kEmailFormError],
    ["dev@example", kEmailFormError],
    ["dev@example.", kEmailFormError],
    ["dev@.com", kEmailFormError],
    ["dev@@example.com", kEmailFormError],
    ["dev @example.com", kEmailFormError],
    ["dev@exa mple.com", kEmailFormError],
  ])("%j → %j", (email, expected) => {
    expect(emailError(email)).toBe(expected);
  });
});
