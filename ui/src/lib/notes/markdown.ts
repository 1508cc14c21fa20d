// The Markdown renderer of notes: CommonMark without raw HTML, bare addresses linked, single
// line breaks kept. Task items get a box carrying their source line; images are never loaded
// but shown as links; every link keeps its address in data-href, and only web and mail
// addresses get a real href, so nothing else can be followed even without the click handler.
import markdownit, { type MarkdownIt, type Token } from "markdown-it";
import { linkAction } from "./links";

const kTaskMarker = /^\[([ xX])\](\s|$)/;

function markTasks(md: MarkdownIt) {
  md.core.ruler.push("qm_tasks", (state) => {
    const tokens = state.tokens;
    for (let i = 0; i + 2 < tokens.length; i++) {
      const item = tokens[i];
      if (item.type !== "list_item_open" || tokens[i + 1].type !== "paragraph_open") continue;
      const inline = tokens[i + 2];
      const first = inline.children?.[0];
      if (inline.type !== "inline" || !first || first.type !== "text") continue;
      const m = kTaskMarker.exec(first.content);
      if (!m) continue;
      first.content = first.content.slice(m[0].length);
      const box = new state.Token("qm_task_box", "input", 0);
      box.meta = { checked: m[1] !== " ", line: item.map ? item.map[0] : 0, label: taskLabel(inline.children!) };
      inline.children!.unshift(box);
      item.attrJoin("class", "md-task-item");
    }
  });
  md.renderer.rules.qm_task_box = (tokens, idx) => {
    const { checked, line, label } = tokens[idx].meta as { checked: boolean; line: number; label: string };
    const name = md.utils.escapeHtml(label === "" ? "任务" : label);
    return `<input type="checkbox" class="md-task" data-line="${line}" aria-label="${name}"${checked ? " checked" : ""}> `;
  };
}

// A task box is named by its item's text as read, without the Markdown marks.
function taskLabel(children: Token[]): string {
  const text = children
    .map((t) => (t.type === "text" || t.type === "code_inline" ? t.content : t.type === "softbreak" ? " " : ""))
    .join("");
  return text.trim();
}

// The href of a link token becomes data-href; only addresses the view opens keep an href.
function guardHref(token: Token) {
  const href = String(token.attrGet("href") ?? "");
  token.attrSet("data-href", href);
  if (linkAction(href) !== "open") {
    const at = token.attrIndex("href");
    if (at >= 0) token.attrs!.splice(at, 1);
  }
}

function guardLinks(md: MarkdownIt) {
  md.renderer.rules.link_open = (tokens, idx, options, _env, self) => {
    const token = tokens[idx];
    if (!token.attrGet("title")) token.attrSet("title", String(token.attrGet("href") ?? ""));
    guardHref(token);
    return self.renderToken(tokens, idx, options);
  };
  md.renderer.rules.image = (tokens, idx) => {
    const token = tokens[idx];
    const src = String(token.attrGet("src") ?? "");
    const alt = token.children ? md.renderer.renderInlineAsText(token.children, md.options, {}) : token.content;
    const text = "图片：" + (alt === "" ? src : alt);
    const escape = md.utils.escapeHtml;
    const href = linkAction(src) === "open" ? ` href="${escape(src)}"` : "";
    return `<a class="md-img"${href} data-href="${escape(src)}" title="${escape(src)}">${escape(text)}</a>`;
  };
}

function makeRenderer(): MarkdownIt {
  const md = markdownit("default", { html: false, linkify: true, breaks: true, typographer: false });
  // Every address is kept so that a click can say why it does not open; guardHref decides
  // what may be followed.
  md.validateLink = () => true;
  markTasks(md);
  guardLinks(md);
  return md;
}

let renderer: MarkdownIt | null = null;

export function renderMarkdown(source: string): string {
  renderer ??= makeRenderer();
  return renderer.render(source);
}
