// Encrypted files: records, scans, imports, transfers and the cache.

// A file item's record for its detail and the preview window (file_get).
export interface FileView {
  id: string;
  filename: string;
  mime: string;
  kind: string;
  size: number;
  category: string;
  sensitive: boolean;
  width: number | null;
  height: number | null;
  tags: string[];
  notes: string;
  imported_at: number;
  updated_at: number;
  taken_at: string | null;
  metadata_removed: boolean;
  has_thumb: boolean;
  has_preview: boolean;
  local: boolean;
  offline: boolean;
  uploading: boolean;
  deleted: boolean;
}

// One file a picked path would bring in (file_scan).
export interface ScannedFile {
  path: string;
  name: string;
  size: number;
  mime: string;
  kind: string;
  default_category: string;
  too_large: boolean;
}

export interface ImportOptions {
  category: string | null;
  sensitive: boolean;
  strip_metadata: boolean;
  compress: boolean;
  tags: string[];
}

export interface ImportResult {
  path: string;
  name: string;
  id: string | null;
  error: string | null;
  metadata_removed: boolean;
  metadata_kept: boolean;
}

export interface ImportProgress {
  index: number;
  total: number;
  name: string;
}

// "file-download-progress": a file's content being fetched from the account server, in bytes.
export interface FileDownloadProgress {
  item_id: string;
  done: number;
  total: number;
}

// The desktop window's "drag-enter", "drag-leave" and "drag-drop": the local paths of the files
// dragged over it from another program (none on leaving).
export interface DraggedPaths {
  paths: string[];
}

// The edits of file_update; a member left null keeps its value.
export interface FilePatch {
  filename?: string | null;
  category?: string | null;
  sensitive?: boolean | null;
  tags?: string[] | null;
  notes?: string | null;
}

export interface ShredResult {
  path: string;
  error: string | null;
}

export interface TransferProgress {
  item_id: string;
  name: string;
  direction: "upload" | "download";
  done_bytes: number;
  total_bytes: number;
}

// This device's file cache (file_cache_info): the originals kept here, those waiting for upload,
// the thumbnails and previews, and the limit, in bytes.
export interface FileCacheInfo {
  cached_bytes: number;
  pending_bytes: number;
  derived_bytes: number;
  limit_bytes: number;
}

// The background transfer's state (file_transfer and "files-transfer").
export interface TransferStatus {
  paused: boolean;
  active: TransferProgress | null;
  pending_files: number;
  pending_bytes: number;
  error: string | null;
}
