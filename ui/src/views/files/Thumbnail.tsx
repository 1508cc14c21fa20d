// A file's thumbnail: a skeleton, then the image, or the file's icon when it has none. A
// sensitive file carries a lock badge: its thumbnail is blurred until the user is verified.
import { Lock } from "lucide-react";
import { FileIcon } from "../../components/badges";
import { useThumbnail, type ThumbnailCache } from "./thumbnails";
import { Tip } from "../../components/Tip";

export function Thumbnail(props: {
  cache: ThumbnailCache;
  id: string;
  updatedAt: number;
  hasThumb: boolean;
  mime: string;
  category: string;
  sensitive: boolean;
  fit: "cover" | "contain";
  icon: "sm" | "md" | "lg";
}) {
  const url = useThumbnail(props.cache, props.id, String(props.updatedAt), props.hasThumb);
  let body;
  if (!props.hasThumb || url === null) body = <FileIcon mime={props.mime} category={props.category} size={props.icon} />;
  else if (url === "unknown") body = <span className="shimmer thumb-skeleton" />;
  else body = <img src={url} alt="" draggable={false} style={{ objectFit: props.fit }} />;
  return (
    <span className="thumb">
      {body}
      {props.sensitive && (
        <Tip text="高敏感：缩略图模糊显示，打开前需要验证">
          <span className="thumb-lock">
            <Lock size={11} />
          </span>
        </Tip>
      )}
    </span>
  );
}
