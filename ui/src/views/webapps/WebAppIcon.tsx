// A web app's letter on the tone its address picks.
import type { WebAppConfig } from "../../api/types";
import { webAppInitial, webAppTone } from "../../lib/webApps";

const kSizes = { xs: 24, sm: 28, md: 36, lg: 48 } as const;

export function WebAppIcon(props: { app: Pick<WebAppConfig, "name" | "url">; size?: keyof typeof kSizes }) {
  const px = kSizes[props.size ?? "md"];
  return (
    <span
      className={`webapp-icon tone-${webAppTone(props.app.url)}`}
      style={{ width: px, height: px, fontSize: Math.round(px * 0.45) }}
      aria-hidden
    >
      {webAppInitial(props.app)}
    </span>
  );
}
