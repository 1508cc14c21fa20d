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
