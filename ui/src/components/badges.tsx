// Item badges: the provider tile, file icons, icons by type and the expiry chip.
import {
  Archive, Bot, Check, Copy, File, FileCode, FileSpreadsheet, FileText, FileVideo, FileAudio,
  GitBranch, IdCard, Image, KeyRound, Presentation, ScrollText,
} from "lucide-react";
import { useState, type ReactNode } from "react";
import { toast } from "sonner";
import { call } from "../api/commands";
import { errorMessage } from "../api/errors";
import type { ItemSummary } from "../api/types";
import { expiryOf } from "../lib/format";
import { categoryTone, fileKind, providerBadge, type BadgeTone, type FileKind } from "../lib/items";
import { Chip } from "./basics";
import { Tip } from "./Tip";
import "./badges.css";

const kSizes = { sm: 28, md: 36, lg: 48 };

export function ProviderBadge(props: {
  provider: string | null | undefined;
  fallback: string;
  size?: keyof typeof kSizes;
  icon?: ReactNode;
  tone?: BadgeTone;
}) {
  const badge = providerBadge(props.provider, props.fallback);
  const px = kSizes[props.size ?? "sm"];
  return (
    <span
      className={`badge tone-${props.tone ?? badge.tone}`}
      style={{ width: px, height: px, fontSize: px * 0.42 }}
      aria-hidden
    >
      {props.icon ?? badge.letter}
    </span>
  );
}

const kFileIcons: Record<FileKind, typeof File> = {
  image: Image,
  video: FileVideo,
  audio: FileAudio,
  spreadsheet: FileSpreadsheet,
  document: FileText,
  presentation: Presentation,
  archive: Archive,
  code: FileCode,
  generic: File,
};

function IconBadge(props: { icon: typeof File; tone: BadgeTone; size?: keyof typeof kSizes }) {
  const px = kSizes[props.size ?? "sm"];
  return (
    <span className={`badge tone-${props.tone}`} style={{ width: px, height: px }} aria-hidden>
      <props.icon size={px * 0.5} />
    </span>
  );
}

export function FileIcon(props: { mime: string; category: string; size?: keyof typeof kSizes; tone?: BadgeTone }) {
  return (
    <IconBadge
      icon={kFileIcons[fileKind(props.mime)]}
      tone={props.tone ?? categoryTone(props.category)}
      size={props.size}
    />
  );
}

// The icon of a files-page category, for its heading: what the group holds, not a file type.
const kCategoryIcons: Record<string, typeof File> = {
  id_document: IdCard,
  photo: Image,
  document: FileText,
};

export function FileCategoryIcon(props: { category: string; size?: keyof typeof kSizes }) {
  return (
    <IconBadge icon={kCategoryIcons[props.category] ?? File} tone={categoryTone(props.category)} size={props.size} />
  );
}

const kTypeIcons: Record<string, typeof File> = {
  note: ScrollText,
  git_repo: GitBranch,
  ssh_key: KeyRound,
  ai_subscription: Bot,
};

// The badge of a list row: files by their icon, notes, repositories, SSH keys and
// subscriptions by an icon of their type, everything else by the provider tile.
export function ItemBadge(props: { item: ItemSummary; size?: keyof typeof kSizes }) {
  const { item } = props;
  if (item.type === "file" && item.file)
    return <FileIcon mime={item.file.mime} category={item.file.category} size={props.size} />;
  const Icon = kTypeIcons[item.type];
  const px = kSizes[props.size ?? "sm"];
  return (
    <ProviderBadge
      provider={item.provider}
      fallback={item.title}
      size={props.size}
      icon={Icon ? <Icon size={px * 0.5} /> : undefined}
    />
  );
}

export function ExpiryBadge(props: { date: string | null | undefined; urgentOnly?: boolean }) {
  const expiry = expiryOf(props.date);
  if (!expiry) return null;
  if (props.urgentOnly && expiry.tone === "gray") return null;
  return (
    <Chip tone={expiry.tone} small>
      {expiry.text}
    </Chip>
  );
}

export function CopyCodeButton(props: { text: string }) {
  const [done, setDone] = useState(false);
  const copy = () =>
    call("copy_text", { text: props.text }).then(
      () => {
        setDone(true);
        window.setTimeout(() => setDone(false), 1500);
      },
      (e) => toast.error(errorMessage(e)),
    );
  return (
    <div className="copy-code">
      <code className="mono">{props.text}</code>
      <Tip text="复制">
        <button type="button" aria-label="复制" onClick={copy}>
          {done ? <Check size={14} className="ok" /> : <Copy size={14} />}
        </button>
      </Tip>
    </div>
  );
}
