// The strength meter of the create form.

export interface Strength {
  score: number;
  label: string;
}

const kLabels = ["太短", "一般", "还行", "强", "很强"];

export function codePoints(text: string): number {
  return Array.from(text).length;
}

export function passwordStrength(password: string): Strength {
  if (password === "") return { score: 0, label: "" };
  let classes = 0;
  if (/\p{Ll}/u.test(password)) classes++;
  if (/\p{Lu}/u.test(password)) classes++;
  if (/\p{Nd}/u.test(password)) classes++;
  if (/[^\p{Ll}\p{Lu}\p{Nd}]/u.test(password)) classes++;
  const length = codePoints(password);
  let base = length >= 16 ? 3 : length >= 12 ? 2 : length >= 10 ? 1 : 0;
  if (classes >= 3 && base > 0) base += 1;
  const score = Math.min(base, 4);
  return { score, label: kLabels[score] };
}

export const kMinMasterPasswordLength = 10;

// Which of the two entries of a new master password is refused and why, or null when the pair
// may be sent.
export interface NewPasswordRefusal {
  field: "password" | "confirm";
  text: string;
}

export function newMasterPasswordRefusal(password: string, confirm: string): NewPasswordRefusal | null {
  if (codePoints(password) < kMinMasterPasswordLength)
    return { field: "password", text: `主密码至少 ${kMinMasterPasswordLength} 个字符` };
  if (password !== confirm) return { field: "confirm", text: "两次输入的主密码不一致" };
  return null;
}
