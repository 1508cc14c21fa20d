// The release notes under the update block: each newer version with its date and its notes.
import type { ReleaseNotes } from "../../api/types";
import { noteBlocks, noteSpans, releaseDate } from "../../lib/releaseNotes";

export function ReleaseNotesView(props: { notes: ReleaseNotes[] }) {
  return (
    <section className="card update-notes" aria-label="更新内容">
      {props.notes.map((entry) => (
        <article key={entry.version} className="update-notes-entry">
          <div className="update-notes-head">
            <span className="mono">v{entry.version}</span>
            {entry.date && <span className="update-notes-date">{releaseDate(entry.date)}</span>}
          </div>
          {noteBlocks(entry.notes).map((block, i) =>
            block.kind === "heading" ? (
              <h4 key={i} className="update-notes-heading">
                <Inline text={block.text} />
              </h4>
            ) : block.kind === "list" ? (
              <ul key={i}>
                {block.items.map((item, j) => (
                  <li key={j}>
                    <Inline text={item} />
                  </li>
                ))}
              </ul>
            ) : (
              <p key={i}>
                <Inline text={block.text} />
              </p>
            ),
          )}
        </article>
      ))}
    </section>
  );
}

function Inline(props: { text: string }) {
  return (
    <>
      {noteSpans(props.text).map((span, i) =>
        span.kind === "code" ? (
          <code key={i}>{span.text}</code>
        ) : span.kind === "bold" ? (
          <strong key={i}>{span.text}</strong>
        ) : (
          <span key={i}>{span.text}</span>
        ),
      )}
    </>
  );
}
