// Importing picked or dropped paths: what they bring in, the options, the progress file by file,
// the summary, and the offer to shred the originals.
import { Loader2, ShieldAlert } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { ImportProgress, ImportResult, ScannedFile, ShredResult } from "../../api/types";
import { Dialog } from "../../components/Dialog";
import { FileIcon } from "../../components/badges";
import { Alert } from "../../components/basics";
import { Checkbox, Switch, TagInput } from "../../components/inputs";
import { formatSize } from "../../lib/format";
import { isImageKind, kFileCategories, kindLabel, sensitiveByDefault } from "../../lib/files";
import { categoryLabel } from "../../lib/items";
import { useBiometricSupported } from "../../stores/biometricSupport";
import { useSyncInfo } from "../../stores/syncInfo";
import { useEvent, useLatestLoad } from "../../stores/useEvent";

type Step = "scan" | "options" | "importing" | "done";

export function FileImportDialog(props: {
  paths: string[];
  stripDefault: boolean;
  onClose: () => void;
  onImported: (ids: string[]) => void;
}) {
  const { paths } = props;
  const [step, setStep] = useState<Step>("scan");
  const [entries, setEntries] = useState<ScannedFile[]>([]);
  const [scanError, setScanError] = useState<string | null>(null);
  const [category, setCategory] = useState<string | null>(null);
  const [sensitiveChoice, setSensitiveChoice] = useState<boolean | null>(null);
  const [strip, setStrip] = useState(props.stripDefault);
  const [compress, setCompress] = useState(false);
  const [tags, setTags] = useState("");
  const [progress, setProgress] = useState<ImportProgress | null>(null);
  const [results, setResults] = useState<ImportResult[]>([]);
  const [shredding, setShredding] = useState(false);
  const [shredded, setShredded] = useState<ShredResult[] | null>(null);
  // Without an account server the worker uploads nothing: the files stay on this device.
  const syncOn = useSyncInfo().info?.remote != null;

  const startScan = useLatestLoad();
  useEffect(() => {
    startScan(
      () => call("file_scan", { paths }),
      (r) => {
        if (r.ok) setEntries(r.value);
        else setScanError(errorMessage(r.error));
        setStep("options");
      },
    );
  }, [paths, startScan]);

  useEvent("file-import-progress", (p) => step === "importing" && setProgress(p));

  const importable = useMemo(() => entries.filter((e) => !e.too_large), [entries]);
  const tooLarge = entries.length - importable.length;
  const hasImage = importable.some((e) => isImageKind(e.kind));
  const sensitive = sensitiveChoice ?? sensitiveByDefault(category, importable);
  const totalSize = importable.reduce((sum, e) => sum + e.size, 0);
  const imported = results.filter((r) => r.id !== null);
  const busy = step === "importing" || shredding;

  const chooseCategory = (c: string | null) => {
    setCategory(c);
    setSensitiveChoice(null); // the rule of the new category holds until the user sets it
  };

  const start = () => {
    setStep("importing");
    setProgress(null);
    const options = {
      category,
      sensitive,
      strip_metadata: hasImage && strip,
      compress: hasImage && compress,
      tags: tags ? tags.split(",") : [],
    };
    call("file_import", { paths: importable.map((e) => e.path), options }).then(
      (r) => {
        setResults(r);
        setStep("done");
        const ids = r.flatMap((x) => (x.id ? [x.id] : []));
        if (ids.length > 0) props.onImported(ids);
      },
      (e) => {
        toast.error(errorMessage(e));
        setStep("options");
      },
    );
  };

  const shred = () => {
    setShredding(true);
    call("file_shred", { paths: imported.map((r) => r.path) }).then(
      (r) => {
        setShredding(false);
        setShredded(r);
        const deleted = r.filter((x) => x.error === null).length;
        if (deleted > 0) toast.success(`已删除 ${deleted} 个原文件`);
      },
      (e) => {
        setShredding(false);
        toast.error(errorMessage(e));
      },
    );
  };

  const done = step === "done";
  return (
    <Dialog
      open
      onOpenChange={(open) => !open && !busy && props.onClose()}
      hideClose={busy}
      dirty={done ? false : undefined}
      width="34rem"
      title={done ? "导入完成" : "加密导入文件"}
      description={
        done
          ? syncOn
            ? "文件已加密保存，有网络时在后台分块上传。"
            : "文件已加密保存在本机。没有连接同步服务，文件只在这台电脑上。"
          : "文件在本机加密后才写入磁盘，明文不落盘；同步到服务器的也只是密文块。"
      }
      className="import-dialog"
    >
      {step === "scan" && (
        <div className="import-wait">
          <Loader2 className="spin" size={15} /> 正在读取文件…
        </div>
      )}
      {step === "options" && (
        <ImportOptionsStep
          entries={entries}
          scanError={scanError}
          category={category}
          onCategory={chooseCategory}
          sensitive={sensitive}
          onSensitive={setSensitiveChoice}
          hasImage={hasImage}
          strip={strip}
          onStrip={setStrip}
          compress={compress}
          onCompress={setCompress}
          tags={tags}
          onTags={setTags}
        />
      )}
      {step === "importing" && <ImportProgressStep progress={progress} />}
      {done && (
        <ImportDoneStep results={results} tooLarge={tooLarge} shredded={shredded} />
      )}
      {done && imported.length > 0 && shredded === null && (
        <div className="shred-offer">
          <ShieldAlert size={16} />
          <div>
            <div className="shred-title">删除原文件？</div>
            <p className="shred-text">
              会先覆写再删除。SSD 上不保证无法恢复，建议同时开启 LUKS 全盘加密。
            </p>
          </div>
        </div>
      )}
      <div className="dialog-footer import-footer">
        {step === "options" && (
          <>
            <span className="import-total">
              共 {importable.length} 个文件 · {formatSize(totalSize)}
            </span>
            <button type="button" className="btn btn-outline" onClick={props.onClose}>
              取消
            </button>
            <button type="button" className="btn btn-primary" disabled={importable.length === 0} onClick={start}>
              {importable.length > 1 ? `导入 ${importable.length} 个文件` : "导入"}
            </button>
          </>
        )}
        {step === "importing" && <span className="import-total">导入期间请不要关闭窗口</span>}
        {done && imported.length > 0 && shredded === null && (
          <>
            <span className="import-total">
              保险箱里的是加密副本，原文件<b>还在原处</b>
            </span>
            <button type="button" className="btn btn-outline" disabled={shredding} onClick={props.onClose}>
              保留原文件
            </button>
            <button type="button" className="btn btn-danger" disabled={shredding} onClick={shred}>
              {shredding && <Loader2 className="spin" size={14} />}删除 {imported.length} 个原文件
            </button>
          </>
        )}
        {done && (imported.length === 0 || shredded !== null) && (
          <>
            {shredded !== null && (
              <span className="import-total">
                保险箱里的是加密副本，原文件<b>已处理</b>
              </span>
            )}
            <button type="button" className="btn btn-primary" onClick={props.onClose}>
              完成
            </button>
          </>
        )}
      </div>
    </Dialog>
  );
}

function ImportOptionsStep(props: {
  entries: ScannedFile[];
  scanError: string | null;
  category: string | null;
  onCategory: (c: string | null) => void;
  sensitive: boolean;
  onSensitive: (v: boolean) => void;
  hasImage: boolean;
  strip: boolean;
  onStrip: (v: boolean) => void;
  compress: boolean;
  onCompress: (v: boolean) => void;
  tags: string;
  onTags: (v: string) => void;
}) {
  if (props.scanError) return <Alert>{props.scanError}</Alert>;
  if (props.entries.length === 0) return <p className="import-empty">没有可以导入的文件（隐藏文件已跳过）。</p>;
  return (
    <div className="import-body">
      <ul className="import-list">
        {props.entries.map((e) => (
          <li key={e.path} className={e.too_large ? "too-large" : undefined}>
            <FileIcon mime={e.mime} category={e.default_category} />
            <span className="import-name">{e.name}</span>
            <span className="import-kind">{e.too_large ? "超过 200 MB，不导入" : kindLabel(e.kind)}</span>
            <span className="import-size">{formatSize(e.size)}</span>
          </li>
        ))}
      </ul>
      <div className="field">
        <span className="field-label">分类</span>
        <div className="chip-row">
          {[null, ...kFileCategories].map((c) => (
            <button
              key={c ?? "auto"}
              type="button"
              className={"filter-chip" + (props.category === c ? " on" : "")}
              aria-pressed={props.category === c}
              onClick={() => props.onCategory(c)}
            >
              {c === null ? "自动" : categoryLabel(c)}
            </button>
          ))}
        </div>
        {props.category === null && (
          <span className="field-note">按类型自动：图片归到照片，PDF 和文本归到文档，其余归到其他</span>
        )}
      </div>
      <label className="option-row">
        <span>
          <span className="option-title">高敏感</span>
          <SensitiveNote />
        </span>
        <Switch checked={props.sensitive} onCheckedChange={props.onSensitive} label="高敏感" />
      </label>
      {props.hasImage && (
        <>
          <label className="option-row option-check">
            <Checkbox checked={props.strip} onCheckedChange={props.onStrip} />
            <span>
              <span className="option-title">去除位置和设备信息</span>
              <span className="field-note">删掉照片里的 GPS 坐标、相机型号等；画面不变</span>
            </span>
          </label>
          <label className="option-row option-check">
            <Checkbox checked={props.compress} onCheckedChange={props.onCompress} />
            <span>
              <span className="option-title">压缩大图</span>
              <span className="field-note">最长边超过 4096 像素的照片转成 JPEG，省空间和流量</span>
            </span>
          </label>
        </>
      )}
      <div className="field">
        <span className="field-label">标签</span>
        <TagInput value={props.tags} onChange={props.onTags} />
      </div>
    </div>
  );
}

function ImportProgressStep(props: { progress: ImportProgress | null }) {
  const p = props.progress;
  const share = p ? (p.index + 1) / Math.max(p.total, 1) : 0.04;
  return (
    <div className="import-progress">
      <div className="import-progress-head">
        <span>正在加密</span>
        {p && (
          <span>
            {Math.min(p.index + 1, p.total)} / {p.total}
          </span>
        )}
      </div>
      <div className="transfer-track">
        <span style={{ width: `${Math.round(share * 100)}%` }} />
      </div>
      {p && <div className="import-current">{p.name}</div>}
    </div>
  );
}

function ImportDoneStep(props: { results: ImportResult[]; tooLarge: number; shredded: ShredResult[] | null }) {
  const ok = props.results.filter((r) => r.id !== null);
  const failed = props.results.filter((r) => r.id === null);
  const stripped = ok.filter((r) => r.metadata_removed).length;
  const kept = ok.filter((r) => r.metadata_kept);
  const notes = [
    failed.length > 0 && `${failed.length} 个失败`,
    props.tooLarge > 0 && `${props.tooLarge} 个超过 200 MB 没有导入`,
    stripped > 0 && `${stripped} 个去除了位置和设备信息`,
  ].filter(Boolean);
  const shredFailed = props.shredded?.filter((r) => r.error !== null) ?? [];
  const shredDone = (props.shredded?.length ?? 0) - shredFailed.length;
  return (
    <div className="import-done">
      <div className={ok.length > 0 ? "import-summary ok" : "import-summary none"}>
        {ok.length > 0 ? `已加密导入 ${ok.length} 个文件` : "没有导入任何文件"}
      </div>
      <div className="import-notes">{notes.length > 0 ? notes.join(" · ") : "全部成功"}</div>
      {failed.length > 0 && (
        <ul className="import-failures">
          {failed.map((r) => (
            <li key={r.path}>
              {r.name}：{r.error}
            </li>
          ))}
        </ul>
      )}
      {kept.length > 0 && (
        <p className="import-kept">
          这些文件带位置信息但格式不支持去除，已原样保存：{kept.map((r) => r.name).join("、")}
        </p>
      )}
      {props.shredded && (
        <div className="shred-result">
          {shredDone > 0 ? `已删除 ${shredDone} 个原文件` : "原文件没有删除"}
          {shredFailed.length > 0 && `，${shredFailed.length} 个没删掉`}
          {shredFailed.length > 0 && (
            <ul className="import-failures">
              {shredFailed.map((r) => (
                <li key={r.path}>
                  {r.path}：{r.error}
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </div>
  );
}

// How a sensitive file is opened, naming only the checks this system offers.
function SensitiveNote() {
  const biometric = useBiometricSupported();
  return (
    <span className="field-note">
      缩略图模糊显示，打开前要验证{biometric ? "指纹或主密码" : "主密码"}；证件默认打开
    </span>
  );
}
