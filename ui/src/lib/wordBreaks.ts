// Where a short text may break its line. Chinese has no spaces between words, and the engines
// break it between any two characters, or, told to keep words together, at punctuation, which
// WebKit does not honour after "、": the places after punctuation are marked, a number with its
// unit or a product's name is one piece that never breaks inside, and in a narrow box a run is
// cut into words by the system's dictionary.

// A number with its unit, and a name of two or three capitalised Latin words ("API Key", "SSH
// Agent", "GLM Coding Plan"), each read as one word: the interface writes its product and
// feature names so, and a line that ends inside one reads as two names.
const kOneWord = /\d+(?:\.\d+)? (?:秒|分钟|小时|天|个|次|%|[KMGT]i?B)|[A-Z][\w.+-]*(?: [A-Z][\w.+-]*){1,2}/g;

const segmenter = new Intl.Segmenter("zh-CN", { granularity: "word" });
const kHan = /^\p{Script=Han}+$/u;

// The dictionary knows too few simplified words and leaves some of them as single characters
// ("文|档", "保险|箱"): a lone character stays with the Chinese word before it, or else the one
// after it, so that a line breaks at most beside it, never inside such a word.
function joinLoneCharacters(words: string[]): string[] {
  const joined: string[] = [];
  let carry = ""; // lone characters with no Chinese word before them, waiting for the next
  for (const word of words) {
    const han = kHan.test(word);
    const last = joined.length - 1;
    if (han && word.length === 1 && last >= 0 && carry === "" && kHan.test(joined[last])) joined[last] += word;
    else if (han && word.length === 1) carry += word;
    else if (han) {
      joined.push(carry + word);
      carry = "";
    } else {
      if (carry !== "") joined.push(carry);
      joined.push(word);
      carry = "";
    }
  }
  if (carry !== "") joined.push(carry);
  return joined;
}

// The words of a run, each with the punctuation after it: a line never starts with a comma.
function words(run: string): string[] {
  const found: string[] = [];
  for (const s of segmenter.segment(run)) {
    if (!s.isWordLike && found.length > 0) found[found.length - 1] += s.segment;
    else found.push(s.segment);
  }
  return found;
}

// Chinese punctuation and white space, after which a line may break.
const kAfterBreak = /(?<=[\s，。、；：？！）」》”])/;

// The text as pieces in order: a line may break between two pieces, never inside one. The
// pieces joined give the text back unchanged. A run between punctuation stays whole (where it
// moves to the next line as a whole), unless `withinRuns`: for a box too narrow for a run, it is
// cut into its words.
export function wordPieces(text: string, options: { withinRuns?: boolean } = {}): string[] {
  const pieces: string[] = [];
  const runs = (part: string) => {
    for (const run of part.split(kAfterBreak)) {
      if (options.withinRuns) pieces.push(...joinLoneCharacters(words(run)));
      else pieces.push(run);
    }
  };
  let at = 0;
  for (const m of text.matchAll(kOneWord)) {
    runs(text.slice(at, m.index));
    pieces.push(m[0]);
    at = m.index + m[0].length;
  }
  runs(text.slice(at));
  return pieces.filter((p) => p !== "");
}

// A path broken only after its separators: the folder and file names stay whole.
export function pathPieces(path: string): string[] {
  return path.split(/(?<=\/)/).filter((p) => p !== "");
}
