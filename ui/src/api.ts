// The command bridge as the pages use it: window.__QM__ is put into every page of the
// program's own origin by the program before any script runs.

export interface CmdError {
  code: string;
  message: string;
}

export interface BridgeEvent<T> {
  event: string;
  payload: T;
}

interface Bridge {
  invoke(cmd: string, args?: unknown, options?: { headers?: Record<string, string> }): Promise<unknown>;
  listen(name: string, callback: (event: BridgeEvent<unknown>) => void): () => void;
}

declare global {
  interface Window {
    __QM__?: Bridge;
  }
}

function bridge(): Bridge {
  if (!window.__QM__) throw new Error("这个页面没有连接到 Quivermarsh");
  return window.__QM__;
}

// Calls a command. Rejects with a CmdError {code, message}, or with a plain text for failures
// of the call itself (unknown command, unreadable arguments).
export function invoke<T>(cmd: string, args?: Record<string, unknown> | Uint8Array): Promise<T> {
  return bridge().invoke(cmd, args) as Promise<T>;
}

export function listen<T>(name: string, callback: (payload: T) => void): () => void {
  return bridge().listen(name, (e) => callback(e.payload as T));
}

// The text to show for a failed call.
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error && typeof error === "object" && "message" in error) return String((error as CmdError).message);
  return String(error);
}
