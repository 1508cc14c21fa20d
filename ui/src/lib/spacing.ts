// The space between Chinese and Latin words. The interface writes its texts with one between a
// Chinese character and a Latin letter ("搜索 API Keys", "按 OpenAI 约定"); a text built from a
// sentence and a value that may be either gets that space where the two meet, and none where a
// side ends in a digit or punctuation ("12月", "“SSH Agent”").

const kHanAtEnd = /\p{Script=Han}$/u;
const kHanAtStart = /^\p{Script=Han}/u;
const kLatinAtEnd = /[A-Za-z]$/;
const kLatinAtStart = /^[A-Za-z]/;

function join(left: string, right: string): string {
  const meet = (kHanAtEnd.test(left) && kLatinAtStart.test(right)) || (kLatinAtEnd.test(left) && kHanAtStart.test(right));
  return meet ? `${left} ${right}` : left + right;
}

// A template's text with a space put in wherever a value and the text around it meet as a
// Chinese character and a Latin letter: spaced`还没有${title}` gives "还没有 API Keys".
export function spaced(strings: TemplateStringsArray, ...values: (string | number)[]): string {
  let text = strings[0];
  values.forEach((value, i) => {
    text = join(join(text, String(value)), strings[i + 1]);
  });
  return text;
}
