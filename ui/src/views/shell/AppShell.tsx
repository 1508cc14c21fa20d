// The main window while the vault is unlocked: sidebar, the current page and the palette.
import "./shell.css";
import { useCallback, useEffect, useMemo, useState } from "react";
import { call } from "../../api/commands";
import type { ItemSummary, Settings, VaultStatus } from "../../api/types";
import { computeCounts } from "../../lib/counts";
import { routeForItem, type Route } from "../../lib/items";
import { useItemList } from "../../stores/itemList";
import { useRepoList } from "../../stores/repoList";
import { useShortcuts } from "../../stores/shellStores";
import { useSyncInfo } from "../../stores/syncInfo";
import { useUpdateInfo } from "../../stores/updateInfo";
import { useEvent, useLatestLoad } from "../../stores/useEvent";
import { routeForNavigate } from "./navigation";
import { OverviewPage } from "./OverviewPage";
import { SearchPalette } from "./SearchPalette";
import { Sidebar } from "./Sidebar";
import { TrashPage } from "./TrashPage";
import { ApiKeysPage } from "../api_keys/ApiKeysPage";
import { NotesPage } from "../notes/NotesPage";
import { QuotaPage } from "../quota/QuotaPage";
import { ReposPage } from "../repos/ReposPage";
import { SshPage } from "../ssh/SshPage";
import { AboutPage } from "../settings/AboutPage";
import { SettingsPage } from "../settings/SettingsPage";
import { FileImportDialog } from "../files/FileImportDialog";
import { FilesPage } from "../files/FilesPage";
import { WebAppsPage } from "../webapps/WebAppsPage";
import { SyncPage } from "../sync/SyncPage";
import { useWebAppList } from "../../stores/webApps";

// The route is kept by the window, so that the page survives a lock.
export function AppShell(props: { status: VaultStatus; route: Route; onRoute: (route: Route) => void }) {
  const { route, onRoute: setRoute } = props;
  const [focusId, setFocusId] = useState<string | null>(null);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [settings, setSettings] = useState<Settings | null>(null);
  // The paths of the running import; a new list mounts a fresh dialog.
  const [importing, setImporting] = useState<{ paths: string[]; key: number } | null>(null);

  const items = useItemList({});
  const trash = useItemList({ trash: true });
  const repos = useRepoList();
  const shortcuts = useShortcuts();
  const webApps = useWebAppList();
  const sync = useSyncInfo();
  const update = useUpdateInfo();

  // The settings are read again on every page change, so the times shown are current.
  const startSettings = useLatestLoad();
  useEffect(() => {
    startSettings(
      () => call("get_settings"),
      (r) => r.ok && setSettings(r.value),
    );
  }, [route, startSettings]);

  const counts = useMemo(
    () =>
      computeCounts({
        items: items.items,
        trash: trash.items,
        repos: repos.list,
        update: update.status,
        webApps: webApps.apps.length,
      }),
    [items.items, trash.items, repos.list, update.status, webApps.apps.length],
  );

  const navigate = useCallback(
    (r: Route) => {
      setRoute(r);
      setFocusId(null);
    },
    [setRoute],
  );

  const openItem = useCallback(
    (item: ItemSummary) => {
      const r = routeForItem(item);
      if (!r) return;
      setRoute(r);
      setFocusId(item.id);
    },
    [setRoute],
  );

  useEffect(() => {
    // A combination an editor has taken for itself (Ctrl+K makes a link in the Markdown
    // source) acts there alone.
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented) return;
      if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === "k") {
        e.preventDefault();
        setPaletteOpen(true);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  useEvent("navigate", (payload) => {
    const r = routeForNavigate(payload);
    if (r) navigate(r);
  });
  useEvent("files-add", () => navigate({ page: "files" }));

  const clearFocus = useCallback(() => setFocusId(null), []);
  let page;
  switch (route.page) {
    case "overview":
      page = (
        <OverviewPage
          items={items.items}
          loaded={items.loaded}
          counts={counts}
          status={props.status}
          settings={settings}
          sync={sync.info}
          shortcuts={shortcuts}
          onNavigate={navigate}
          onOpen={openItem}
        />
      );
      break;
    case "trash":
      page = <TrashPage />;
      break;
    case "quota":
      page = <QuotaPage focusId={focusId} onFocusHandled={clearFocus} />;
      break;
    case "webapps":
      page = <WebAppsPage />;
      break;
    case "sync":
      page = <SyncPage sync={sync} />;
      break;
    case "repos":
      page = <ReposPage focusId={focusId} onFocusHandled={clearFocus} />;
      break;
    case "ssh":
      page = <SshPage focusId={focusId} onFocusHandled={clearFocus} />;
      break;
    case "settings":
      page = <SettingsPage onSettings={setSettings} onAbout={() => navigate({ page: "about" })} />;
      break;
    case "about":
      page = <AboutPage />;
      break;
    case "files":
      page = (
        <FilesPage
          focusId={focusId}
          onFocusHandled={clearFocus}
          onImport={(paths) =>
            // A drop while the dialog is open must not replace it: it may be importing or
            // shredding, and its result would be lost from view.
            setImporting((open) => open ?? { paths, key: Date.now() })
          }
        />
      );
      break;
    case "items":
      page =
        route.type === "note" ? (
          <NotesPage focusId={focusId} onFocusHandled={clearFocus} />
        ) : (
          <ApiKeysPage focusId={focusId} onFocusHandled={clearFocus} />
        );
      break;
  }

  return (
    <div className="shell">
      <Sidebar
        route={route}
        counts={counts}
        settings={settings}
        status={props.status}
        sync={sync.info}
        lockShortcut={shortcuts.lock}
        onNavigate={navigate}
        onSearch={() => setPaletteOpen(true)}
      />
      <main className="shell-main">{page}</main>
      <SearchPalette open={paletteOpen} onOpenChange={setPaletteOpen} onOpenItem={openItem} />
      {importing && (
        <FileImportDialog
          key={importing.key}
          paths={importing.paths}
          stripDefault={settings?.file_strip_metadata ?? true}
          onClose={() => setImporting(null)}
          onImported={(ids) => {
            setRoute({ page: "files" });
            setFocusId(ids.length === 1 ? ids[0] : null);
          }}
        />
      )}
    </div>
  );
}
