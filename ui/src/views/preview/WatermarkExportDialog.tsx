// A watermarked JPEG copy of the shown image, saved where the user chooses; the original file
// stays as it is.
import { useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { saveFileCopy } from "../../api/commands";
import { Dialog } from "../../components/Dialog";
import { PathText, Spinner } from "../../components/basics";
import { useBusy } from "../../components/useBusy";
import { Slider } from "../../components/Slider";
import { watermarkName } from "../../lib/files";
import { drawWatermark, type WatermarkStyle } from "../../lib/preview";

const kDefaultText = "仅供 ____ 办理 ____ 使用，他用无效";
const kPreviewWidth = 560;
const kPreviewHeight = 300;

function canvasJpeg(canvas: HTMLCanvasElement): Promise<Uint8Array> {
  return new Promise((resolve, reject) =>
    canvas.toBlob(
      (blob) => (blob ? blob.arrayBuffer().then((b) => resolve(new Uint8Array(b)), reject) : reject("生成图片失败")),
      "image/jpeg",
      0.92,
    ),
  );
}

export function WatermarkExportDialog(props: { url: string; filename: string; onClose: () => void }) {
  const [text, setText] = useState(kDefaultText);
  const [opacity, setOpacity] = useState(0.35);
  const [size, setSize] = useState(0.05);
  const [image, setImage] = useState<HTMLImageElement | null>(null);
  const { busy, run } = useBusy();
  const preview = useRef<HTMLCanvasElement>(null);
  const style: WatermarkStyle = { text, opacity, size };

  useEffect(() => {
    const img = new Image();
    img.onload = () => setImage(img);
    img.src = props.url;
  }, [props.url]);

  useEffect(() => {
    const canvas = preview.current;
    if (!canvas || !image) return;
    const scale = Math.min(1, kPreviewWidth / image.naturalWidth, kPreviewHeight / image.naturalHeight);
    const w = Math.round(image.naturalWidth * scale);
    const h = Math.round(image.naturalHeight * scale);
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.round(w * ratio);
    canvas.height = Math.round(h * ratio);
    canvas.style.width = `${w}px`;
    canvas.style.height = `${h}px`;
    const ctx = canvas.getContext("2d");
    if (!ctx) return;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.fillStyle = "#fff";
    ctx.fillRect(0, 0, w, h);
    ctx.drawImage(image, 0, 0, w, h);
    drawWatermark(ctx, w, h, { text, opacity, size });
  }, [image, text, opacity, size]);

  const save = () => {
    if (!image) return;
    return run(
      async () => {
        // The full-size copy is emptied whatever happens, so its pixels do not linger.
        const canvas = document.createElement("canvas");
        try {
          canvas.width = image.naturalWidth;
          canvas.height = image.naturalHeight;
          const ctx = canvas.getContext("2d");
          if (!ctx) throw "生成图片失败";
          ctx.fillStyle = "#fff";
          ctx.fillRect(0, 0, canvas.width, canvas.height);
          ctx.drawImage(image, 0, 0);
          drawWatermark(ctx, canvas.width, canvas.height, style);
          const bytes = await canvasJpeg(canvas);
          const path = await saveFileCopy(bytes, watermarkName(props.filename));
          if (path) {
            toast.success("已保存加水印的副本", { description: <PathText path={path} /> });
            props.onClose();
          }
        } finally {
          canvas.width = 0;
          canvas.height = 0;
        }
      },
    );
  };

  const shorter = image ? Math.min(image.naturalWidth, image.naturalHeight) : 0;
  return (
    <Dialog
      open
      onOpenChange={(open) => !open && !busy && props.onClose()}
      hideClose={busy}
      width="min(620px, calc(100vw - 32px))"
      className="watermark-dialog"
      title="加水印导出"
      description="把用途写进水印，别人拿到复印件也挪不了他用。导出的是 JPEG 副本，原文件不变。"
    >
      <div className="watermark-preview">
        <canvas ref={preview} aria-label="水印预览" />
      </div>
      <div className="field">
        <label className="field-label" htmlFor="watermark-text">
          水印文字
        </label>
        <div className="input-wrap">
          <input
            id="watermark-text"
            className="input"
            autoFocus
            spellCheck={false}
            value={text}
            placeholder={kDefaultText}
            onChange={(e) => setText(e.target.value)}
          />
        </div>
        <span className="field-note">把 ____ 换成接收方和办理的事，如“仅供 XX 银行 办理 开户 使用，他用无效”</span>
      </div>
      <div className="watermark-sliders">
        <div className="field">
          <span className="field-label">透明度 {Math.round(opacity * 100)}%</span>
          <Slider
            min={0.1}
            max={0.9}
            step={0.05}
            value={opacity}
            label="透明度"
            valueText={`${Math.round(opacity * 100)}%`}
            onValueChange={setOpacity}
          />
        </div>
        <div className="field">
          <span className="field-label">字号 {Math.round(size * shorter)} 像素</span>
          <Slider
            min={0.02}
            max={0.12}
            step={0.005}
            value={size}
            label="字号"
            valueText={`${Math.round(size * shorter)} 像素`}
            onValueChange={setSize}
          />
        </div>
      </div>
      <div className="dialog-footer">
        <button type="button" className="btn btn-outline" disabled={busy} onClick={props.onClose}>
          取消
        </button>
        <button type="button" className="btn btn-primary" disabled={busy || !image || text.trim() === ""} onClick={save}>
          {busy && <Spinner />}导出副本
        </button>
      </div>
    </Dialog>
  );
}
