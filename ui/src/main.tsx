import "@fontsource-variable/geist";
import "./styles/tokens.css";
import "./styles/base.css";
import "./styles/controls.css";
import * as Tooltip from "@radix-ui/react-tooltip";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { Toaster } from "sonner";
import { toastPosition, windowKindOf } from "./lib/windowKind";
import { ConfirmWindow } from "./views/confirm/ConfirmWindow";
import { MainWindow } from "./views/windows/MainWindow";
import { PanelWindow } from "./views/windows/PanelWindow";
import { PreviewWindow } from "./views/preview/PreviewWindow";
import { WebAppWindow } from "./views/webapps/WebAppWindow";

// The root follows the system's colour preference.
const darkQuery = window.matchMedia("(prefers-color-scheme: dark)");
const applyScheme = () => document.documentElement.classList.toggle("dark", darkQuery.matches);
applyScheme();
darkQuery.addEventListener("change", applyScheme);

const kind = windowKindOf(window.location.hash);
const content =
  kind === "main" ? (
    <MainWindow />
  ) : kind === "panel" ? (
    <PanelWindow />
  ) : kind === "confirm" ? (
    <ConfirmWindow />
  ) : kind === "webapp" ? (
    <WebAppWindow />
  ) : (
    <PreviewWindow />
  );

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Tooltip.Provider delayDuration={0}>
      {content}
      {/* Toasts that arrive together stand one above the other, each readable, instead of lying
          on top of each other; two at a time, so that they keep to the window's foot. */}
      <Toaster position={toastPosition(kind)} expand gap={8} visibleToasts={2} toastOptions={{ className: "toast" }} />
    </Tooltip.Provider>
  </StrictMode>,
);
