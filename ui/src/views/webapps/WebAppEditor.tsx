// Adding or editing one web app: name, address and, for a new one, the quick picks.
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { WebAppConfig } from "../../api/types";
import { Dialog } from "../../components/Dialog";
import { FieldError, Spinner } from "../../components/basics";
import { useFieldErrors } from "../../components/useFieldErrors";
import { kWebAppQuickPicks } from "../../lib/webApps";

export function WebAppEditor(props: {
  open: boolean;
  app: WebAppConfig | null;
  onOpenChange: (open: boolean) => void;
}) {
  const { open, app } = props;
  const [name, setName] = useState("");
  const [url, setUrl] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  const fieldErrors = useFieldErrors({ url }, () => "webapp-url");

  useEffect(() => {
    if (!open) return;
    setName(app?.name ?? "");
    setUrl(app?.url ?? "");
    setError(null);
    fieldErrors.clearAll();
    // Filled once per opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, app]);

  const save = async () => {
    if (!url.trim()) {
      fieldErrors.refuse("url", "请填写网址");
      return;
    }
    setSaving(true);
    try {
      await call("webapp_save", { id: app?.id ?? null, name, url });
      toast.success(app ? "已保存" : "已添加 Web App");
      props.onOpenChange(false);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog
      open={open}
      onOpenChange={(o) => !saving && props.onOpenChange(o)}
      dirty={name !== (app?.name ?? "") || url !== (app?.url ?? "")}
      title={app ? "编辑 Web App" : "添加 Web App"}
      description="配置好后会出现在快捷面板的 Web 一栏，用数字快捷键或点一下就能打开。网址只保存在本机，不同步。"
      width="30rem"
    >
      <form
        className="webapp-form"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <label className="field">
          <span className="field-label">
            名称<span className="field-note">（留空就用域名）</span>
          </span>
          <input
            className="input"
            id="webapp-name"
            maxLength={40}
            placeholder="GitHub"
            value={name}
            onChange={(e) => setName(e.target.value)}
          />
        </label>
        <label className="field">
          <span className="field-label">网址</span>
          <input
            className="input mono"
            id="webapp-url"
            autoFocus
            spellCheck={false}
            autoCapitalize="off"
            autoCorrect="off"
            placeholder="https://github.com/your-org"
            value={url}
            aria-invalid={fieldErrors.invalid("url")}
            onChange={(e) => {
              setUrl(e.target.value);
              setError(null);
            }}
          />
          {fieldErrors.errors.url && <FieldError>{fieldErrors.errors.url}</FieldError>}
          <span className="field-note">没写 https:// 会自动补上；只支持 http / https 网址。</span>
        </label>
        {!app && (
          <div className="webapp-picks">
            <span className="field-label">常用</span>
            {kWebAppQuickPicks.map((pick) => (
              <button
                key={pick.name}
                type="button"
                className="btn btn-outline btn-sm"
                onClick={() => {
                  setName(pick.name);
                  setUrl(pick.url);
                  setError(null);
                }}
              >
                {pick.name}
              </button>
            ))}
          </div>
        )}
        <p className="webapp-note">
          第一次打开会在窗口里载入网页，之后切换或收起都不会重新载入；登录状态保存在本机，退出程序再打开也还在。网站如果禁止被嵌入（X-Frame-Options），也不影响这里。
        </p>
        {error && <FieldError>{error}</FieldError>}
        <div className="dialog-footer">
          <button type="button" className="btn btn-outline" disabled={saving} onClick={() => props.onOpenChange(false)}>
            取消
          </button>
          <button type="submit" className="btn btn-primary" disabled={saving}>
            {saving && <Spinner size={14} />}
            {app ? "保存" : "添加"}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
