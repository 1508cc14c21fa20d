// Checks of the first-run and unlock forms made before anything is sent.

// A mailbox and a dotted domain, with no spaces; the server has the final word on the address.
const kEmailForm = /^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$/;

export const kEmailFormError = "邮箱格式不正确，如 you@example.com";
export const kPasswordMissing = "请输入主密码";

// The error of the optional e-mail field, or null when it is empty or well formed.
export function emailError(email: string): string | null {
  const trimmed = email.trim();
  if (trimmed === "") return null;
  return kEmailForm.test(trimmed) ? null : kEmailFormError;
}
