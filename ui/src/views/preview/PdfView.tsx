// The PDF view of the preview window, loaded on first use as an asset of its own: every page of
// a decrypted PDF stacked with zoom. Only pages near the visible area hold a drawn canvas; the
// others are freed. The library's worker, character maps and standard fonts are built into the
// program and looked up here by file name.
import { Maximize2, Minus, Plus } from "lucide-react";
import {
  getDocument,
  GlobalWorkerOptions,
  type PDFDocumentProxy,
  type PDFPageProxy,
  type RenderTask,
} from "pdfjs-dist";
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { Spinner } from "../../components/basics";
import { fitScale, pdfFailureText, startScale, zoomIn, zoomOut } from "../../lib/pdfScale";

GlobalWorkerOptions.workerSrc = workerUrl;

const cMaps = byFileName(
  import.meta.glob("../../../node_modules/pdfjs-dist/cmaps/*.bcmap", { query: "?url", import: "default", eager: true }),
);
const standardFonts = byFileName(
  import.meta.glob("../../../node_modules/pdfjs-dist/standard_fonts/*.{pfb,ttf}", {
    query: "?url",
    import: "default",
    eager: true,
  }),
);

function byFileName(urls: Record<string, unknown>): Map<string, string> {
  const named = new Map<string, string>();
  for (const [path, url] of Object.entries(urls)) named.set(path.slice(path.lastIndexOf("/") + 1), String(url));
  return named;
}

async function builtIn(files: Map<string, string>, name: string): Promise<Uint8Array> {
  const url = files.get(name);
  if (!url) throw new Error(`没有内置 ${name}`);
  try {
    const answer = await fetch(url);
    if (!answer.ok) throw new Error(String(answer.status));
    return new Uint8Array(await answer.arrayBuffer());
  } catch {
    throw new Error(`读取 ${name} 失败`);
  }
}

// The library asks these for the support files instead of fetching addresses of its own.
class BuiltInCMaps {
  async fetch({ name }: { name: string }) {
    return { cMapData: await builtIn(cMaps, `${name}.bcmap`), isCompressed: true };
  }
}
class BuiltInFonts {
  async fetch({ filename }: { filename: string }) {
    return builtIn(standardFonts, filename);
  }
}

// The gap between pages and the band around the visible area in which pages are drawn.
const kPageGap = 16;
const kDrawBand = 800;

type Zoom = { mode: "auto" } | { mode: "fit" } | { mode: "fixed"; scale: number };

interface Loaded {
  doc: PDFDocumentProxy;
  pages: PDFPageProxy[];
  widest: number; // the widest page's width at scale 1
}

export default function PdfView(props: { bytes: Uint8Array }) {
  const { bytes } = props;
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [zoom, setZoom] = useState<Zoom>({ mode: "auto" });
  const [viewWidth, setViewWidth] = useState(0);
  // Until a page is on screen the white boxes would read as an empty document.
  const [drawn, setDrawn] = useState(false);
  const [current, setCurrent] = useState(1);
  const scrollRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let gone = false;
    // The library takes its data over to the worker: hand it a copy, the caller keeps its own.
    const task = getDocument({
      data: bytes.slice(),
      CMapReaderFactory: BuiltInCMaps,
      StandardFontDataFactory: BuiltInFonts,
      useWorkerFetch: false,
      isEvalSupported: false,
      enableXfa: false,
    });
    task.promise
      .then(async (doc) => {
        const pages: PDFPageProxy[] = [];
        for (let n = 1; n <= doc.numPages; n++) pages.push(await doc.getPage(n));
        const widest = Math.max(...pages.map((p) => p.getViewport({ scale: 1 }).width));
        if (!gone) setLoaded({ doc, pages, widest });
      })
      .catch((e: unknown) => {
        if (!gone) setFailure(pdfFailureText(e));
      });
    return () => {
      gone = true;
      setLoaded(null);
      setDrawn(false);
      setCurrent(1);
      void task.destroy();
    };
  }, [bytes]);

  useLayoutEffect(() => {
    const view = scrollRef.current;
    if (!view) return;
    const observer = new ResizeObserver(() => setViewWidth(view.clientWidth));
    observer.observe(view);
    setViewWidth(view.clientWidth);
    return () => observer.disconnect();
  }, []);

  const fit = loaded ? fitScale(viewWidth, loaded.widest) : 1;
  const scale = zoom.mode === "fit" ? fit : zoom.mode === "auto" ? startScale(fit) : zoom.scale;
  // The page shown is the last one whose top has passed a third of the view's height.
  const findCurrent = useCallback(() => {
    const view = scrollRef.current;
    if (!view) return;
    const line = view.scrollTop + view.clientHeight / 3;
    let n = 1;
    for (const box of view.querySelectorAll<HTMLElement>(".pdf-page[data-page]"))
      if (box.offsetTop <= line) n = Number(box.dataset.page);
    setCurrent(n);
  }, []);
  useLayoutEffect(findCurrent, [findCurrent, scale, loaded]);
  const onDrawn = useCallback(() => setDrawn(true), []);

  const bigger = useCallback(() => setZoom({ mode: "fixed", scale: zoomIn(scale) }), [scale]);
  const smaller = useCallback(() => setZoom({ mode: "fixed", scale: zoomOut(scale) }), [scale]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!e.ctrlKey) return;
      if (e.key === "=" || e.key === "+") bigger();
      else if (e.key === "-") smaller();
      else if (e.key === "0") setZoom({ mode: "auto" });
      else return;
      e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [bigger, smaller]);

  let body;
  if (failure) body = <div className="pdf-failure">{failure}</div>;
  else if (loaded)
    body = loaded.pages.map((page) => (
      <PdfPage key={page.pageNumber} page={page} scale={scale} root={scrollRef} onDrawn={onDrawn} />
    ));
  const loading = !failure && !drawn;

  return (
    <div className="pdf-view">
      <div className="pdf-scroll" ref={scrollRef} style={{ gap: kPageGap }} onScroll={findCurrent}>
        {body}
      </div>
      {loading && (
        <div className="pdf-loading" aria-busy="true">
          <div className="pdf-page-frame shimmer" />
          <span className="pdf-loading-text">
            <Spinner size={14} /> 正在打开 PDF…
          </span>
        </div>
      )}
      {loaded && !loading && (
        <div className="preview-modes pdf-bar" role="toolbar" aria-label="PDF">
          <span className="pdf-count">
            第 {current} / {loaded.pages.length} 页
          </span>
          <button type="button" aria-label="缩小" onClick={smaller}>
            <Minus size={14} />
          </button>
          <span className="pdf-scale">{Math.round(scale * 100)}%</span>
          <button type="button" aria-label="放大" onClick={bigger}>
            <Plus size={14} />
          </button>
          <button
            type="button"
            className={zoom.mode === "fit" ? "on" : ""}
            aria-pressed={zoom.mode === "fit"}
            onClick={() => setZoom(zoom.mode === "fit" ? { mode: "auto" } : { mode: "fit" })}
          >
            <Maximize2 size={13} /> 适应宽度
          </button>
        </div>
      )}
    </div>
  );
}

// One page: its box always has the page's size; a canvas exists only while the page is within the
// band around the visible area, and is emptied and dropped when it leaves.
function PdfPage(props: {
  page: PDFPageProxy;
  scale: number;
  root: React.RefObject<HTMLDivElement | null>;
  onDrawn: () => void;
}) {
  const { page, scale, root, onDrawn } = props;
  const boxRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const [near, setNear] = useState(false);
  const viewport = page.getViewport({ scale });

  useEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    const observer = new IntersectionObserver((entries) => setNear(entries.some((e) => e.isIntersecting)), {
      root: root.current,
      rootMargin: `${kDrawBand}px 0px`,
    });
    observer.observe(box);
    return () => observer.disconnect();
  }, [root]);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || !near) return;
    const ratio = window.devicePixelRatio || 1;
    const drawn = page.getViewport({ scale: scale * ratio });
    canvas.width = Math.floor(drawn.width);
    canvas.height = Math.floor(drawn.height);
    const context = canvas.getContext("2d");
    if (!context) return;
    const task: RenderTask = page.render({ canvasContext: context, viewport: drawn });
    task.promise.then(
      () => {
        canvas.setAttribute("data-drawn", "true");
        onDrawn();
      },
      () => {}, // cancelled by the cleanup below
    );
    return () => {
      task.cancel();
      canvas.removeAttribute("data-drawn");
      canvas.width = 0;
      canvas.height = 0;
    };
  }, [page, scale, near, onDrawn]);

  return (
    <div
      ref={boxRef}
      className="pdf-page"
      data-page={page.pageNumber}
      style={{ width: Math.floor(viewport.width), height: Math.floor(viewport.height) }}
      aria-label={`第 ${page.pageNumber} 页`}
    >
      {near && <canvas ref={canvasRef} style={{ width: "100%", height: "100%" }} />}
    </div>
  );
}
