// The recovery code as the user types and reads it: 32 characters of Crockford's base32 in eight
// groups of four. Reading drops blanks and hyphens anywhere, ignores case, and takes O for 0 and
// I or L for 1, as the back end does, so a code copied by hand is checked before it is sent.

const kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
const kCodeLength = 32;
const kGroupLength = 4;
// Unicode's White_Space characters and the hyphen-minus.
const kDropped = /[\p{White_Space}-]/gu;

export const kRecoveryCodeFormatError = "恢复码格式不正确";
// The code's format as its empty field shows it, eight groups of four joined by hyphens, written
// with X as the Secret Key and invitation-code fields write theirs ("QM1-XXXXXX-…").
export const kRecoveryCodePattern = Array(kCodeLength / kGroupLength).fill("XXXX").join("-");

function canonicalChar(c: string): string {
  if (c === "O") return "0";
  if (c === "I" || c === "L") return "1";
  return c;
}

// The code in its shown form (groups of four joined by hyphens, O, I and L read as digits), or
// null when the text is not a recovery code.
export function recoveryCodeText(typed: string): string | null {
  const chars = Array.from(typed.replace(kDropped, "").replace(/[a-z]/g, (c) => c.toUpperCase())).map(
    canonicalChar,
  );
  if (chars.length !== kCodeLength || !chars.every((c) => kAlphabet.includes(c))) return null;
  const groups: string[] = [];
  for (let i = 0; i < kCodeLength; i += kGroupLength) groups.push(chars.slice(i, i + kGroupLength).join(""));
  return groups.join("-");
}
