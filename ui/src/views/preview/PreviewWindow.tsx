// The preview window: one decrypted file of the vault at a time (images fit or at actual size,
// PDF documents, text, the export offer for the rest), its export and a watermarked copy of an image. The
// bytes live only in this view and are wiped whenever it leaves the file, the lock or the window.
import "./preview.css";
import { Download, Lock, Stamp } from "lucide-react";
import { lazy, useCallback, useEffect, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorCode, errorMessage } from "../../api/errors";
import type { FileDownloadProgress, FileView } from "../../api/types";
import { FileIcon } from "../../components/badges";
import { Alert, EmptyState, PathText, Spinner, WindowWait } from "../../components/basics";
import { LazyModule } from "../../components/LazyModule";
import { formatSize } from "../../lib/format";
import { mimeLabel } from "../../lib/files";
import { spaced } from "../../lib/spacing";
import { downloadShown, previewIdOf, shownAs, textShown } from "../../lib/preview";
import { useEvent, useLatestLoad } from "../../stores/useEvent";
import { FileVerifyPanel } from "../files/FileVerify";
import { WatermarkExportDialog } from "./WatermarkExportDialog";

const PdfView = lazy(() => import("./PdfView"));

export function PreviewWindow() {
  const [id, setId] = useState(() => previewIdOf(window.location.hash));
  const [locked, setLocked] = useState<boolean | null>(null);
  const start = useLatestLoad();

  const readStatus = useCallback(
    () => start(() => call("status"), (r) => r.ok && setLocked(!r.value.unlocked)),
    [start],
  );
  useEffect(readStatus, [readStatus]);
  useEvent("vault-changed", readStatus);
  useEvent("preview-open", (p) => p && typeof p.id === "string" && setId(p.id));
  useEffect(() => {
    const onHash = () => setId(previewIdOf(window.location.hash));
    window.addEventListener("hashchange", onHash);
    return () => window.removeEventListener("hashchange", onHash);
  }, []);

  let body;
  if (locked === null) body = <WindowWait />;
  else if (locked)
    body = (
      <div className="preview-center">
        <EmptyState icon={<Lock size={24} />} title="已锁定" text="保险库已锁定，预览内容已清除。解锁后会重新加载。" />
      </div>
    );
  else if (!id)
    body = (
      <div className="preview-center">
        <EmptyState icon={<Lock size={24} />} title="没有选择文件" />
      </div>
    );
  else body = <FilePreview key={id} id={id} />;
  return (
    <div
      className="preview-window"
      onContextMenu={(e) => e.preventDefault()}
      onDragStart={(e) => e.preventDefault()}
    >
      {body}
    </div>
  );
}

interface Shown {
  bytes: Uint8Array;
  url: string | null; // an image's object URL
}

function FilePreview(props: { id: string }) {
  const { id } = props;
  const [file, setFile] = useState<FileView | null>(null);
  const [shown, setShown] = useState<Shown | null>(null);
  const [needsVerify, setNeedsVerify] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [reload, setReload] = useState(0);
  const [mode, setMode] = useState<"fit" | "actual">("fit");
  const [watermark, setWatermark] = useState(false);
  const [download, setDownload] = useState<FileDownloadProgress | null>(null);

  useEvent("file-download-progress", (p) => p?.item_id === id && setDownload(p));

  useEffect(() => {
    let gone = false;
    let mine: Shown | null = null;
    call("file_get", { id })
      .then((view) => {
        if (gone) return null;
        setFile(view);
        return call("file_content", { id }).then((bytes) => ({ view, bytes }));
      })
      .then(
        (r) => {
          if (!r) return;
          const as = shownAs(r.view);
          const url = as.image ? URL.createObjectURL(new Blob([r.bytes as Uint8Array<ArrayBuffer>], { type: as.type })) : null;
          mine = { bytes: r.bytes, url };
          if (gone) wipe(mine);
          else setShown(mine);
        },
        (e) => {
          if (gone) return;
          if (errorCode(e) === "verify_required") setNeedsVerify(true);
          else setFailure(errorMessage(e));
        },
      );
    return () => {
      gone = true;
      if (mine) wipe(mine);
    };
  }, [id, reload]);

  const again = () => {
    setFailure(null);
    setNeedsVerify(false);
    setShown(null);
    setDownload(null);
    setReload((n) => n + 1);
  };
  const exportFile = () =>
    call("file_export", { id }).then(
      (path) => path && toast.success("已导出", { description: <PathText path={path} /> }),
      (e) => toast.error(errorMessage(e)),
    );

  const as = file ? shownAs(file) : null;
  let body;
  if (needsVerify)
    body = (
      <div className="preview-center">
        <div className="preview-verify card">
          <FileVerifyPanel name={file?.filename ?? null} onVerified={again} />
        </div>
      </div>
    );
  else if (failure)
    body = (
      <div className="preview-center">
        <EmptyState
          icon={<Lock size={24} />}
          title="打不开这个文件"
          text={failure}
          action={
            <button type="button" className="btn btn-outline" onClick={again}>
              重试
            </button>
          }
        />
      </div>
    );
  else if (!shown || !file || !as) body = <LoadingNote download={download} />;
  else if (shown.url)
    body = (
      <div
        className={"preview-image " + mode}
        onDoubleClick={() => setMode((m) => (m === "fit" ? "actual" : "fit"))}
      >
        <img src={shown.url} alt={file.filename} draggable={false} />
        <div className="preview-modes" role="group" aria-label="显示大小">
          <button type="button" className={mode === "fit" ? "on" : ""} aria-pressed={mode === "fit"} onClick={() => setMode("fit")}>
            适应窗口
          </button>
          <button type="button" className={mode === "actual" ? "on" : ""} aria-pressed={mode === "actual"} onClick={() => setMode("actual")}>
            实际大小
          </button>
        </div>
      </div>
    );
  else if (as.text) {
    const text = textShown(shown.bytes);
    body = (
      <div className="preview-text-wrap">
        {text.cut && <Alert tone="amber">文件较大，只显示前 100 万个字符；完整内容请导出后查看。</Alert>}
        <pre className="preview-text card">{text.text}</pre>
      </div>
    );
  } else if (as.pdf)
    body = (
      <LazyModule
        loading={
          <div className="preview-center preview-wait">
            <Spinner />
          </div>
        }
        failed={<ExportOffer file={file} onExport={exportFile} />}
      >
        <PdfView bytes={shown.bytes} />
      </LazyModule>
    );
  else body = <ExportOffer file={file} onExport={exportFile} />;

  return (
    <>
      <header className="preview-bar">
        {file ? (
          <>
            <FileIcon mime={file.mime} category={file.category} />
            <div className="preview-title">
              <div className="preview-name">{file.filename}</div>
              <div className="preview-line">
                {mimeLabel(file.mime, file.filename)} · {formatSize(file.size)}
                {file.width !== null && file.height !== null && ` · ${file.width} × ${file.height}`}
              </div>
            </div>
            {shown?.url && (
              <button type="button" className="btn btn-ghost btn-sm" onClick={() => setWatermark(true)}>
                <Stamp size={14} /> 加水印导出
              </button>
            )}
            <button type="button" className="btn btn-outline btn-sm" onClick={exportFile}>
              <Download size={14} /> 导出
            </button>
          </>
        ) : (
          !failure && <span className="shimmer preview-bar-skeleton" aria-busy="true" />
        )}
      </header>
      <main className="preview-body">{body}</main>
      {watermark && shown?.url && file && (
        <WatermarkExportDialog url={shown.url} filename={file.filename} onClose={() => setWatermark(false)} />
      )}
    </>
  );
}

// While the content is fetched from the account server its progress, else the decryption.
function LoadingNote(props: { download: FileDownloadProgress | null }) {
  const shown = downloadShown(props.download);
  if (!shown)
    return (
      <div className="preview-center preview-wait">
        <Spinner /> 正在解密…
      </div>
    );
  return (
    <div className="preview-center">
      <div className="preview-download" role="status">
        <div className="preview-wait">
          <Spinner /> {shown.text}
        </div>
        <div className="transfer-track">
          <span style={{ width: `${Math.round(shown.share * 100)}%` }} />
        </div>
      </div>
    </div>
  );
}

// A file the window cannot show (or whose viewer did not load) is offered for export.
function ExportOffer(props: { file: FileView; onExport: () => void }) {
  const { file } = props;
  return (
    <div className="preview-center">
      <EmptyState
        icon={<FileIcon mime={file.mime} category={file.category} size="lg" />}
        title="无法在应用内预览"
        text={spaced`${mimeLabel(file.mime, file.filename)}需要导出后用其他程序打开。导出的是解密后的原文件，用完注意删除。`}
        action={
          <button type="button" className="btn btn-primary" onClick={props.onExport}>
            <Download size={14} /> 导出
          </button>
        }
      />
    </div>
  );
}

function wipe(shown: Shown) {
  if (shown.url) URL.revokeObjectURL(shown.url);
  shown.bytes.fill(0);
}
