// The command bridge of the program's own pages: window.__QM__ is put into every page of the
// program's origin before any script runs. Answers arrive as JSON values or, for the raw-byte
// commands, as a Uint8Array; failures as the command error {code, message} or a plain text.
import type { EventName, PayloadOf } from "./events";

export interface CmdError {
  code: string;
  message: string;
}

export interface BridgeEvent<T> {
  event: string;
  payload: T;
  // How many milliseconds ago the event was sent: above 0 for a notice to this window that
  // waited in the back end until the page listened for it.
  age?: number;
}

export interface CallOptions {
  headers?: Record<string, string>;
}

export interface Bridge {
  invoke(cmd: string, args?: unknown, options?: CallOptions): Promise<unknown>;
  listen(name: string, callback: (event: BridgeEvent<unknown>) => void): () => void;
}

declare global {
  interface Window {
    __QM__?: Bridge;
  }
}

const kNoBridge = "这个页面没有连接到 Quivermarsh";

// Sends one command. The argument object defaults to empty; a Uint8Array is sent as the raw
// request body (with the headers of the options).
export function callCommand<T = unknown>(
  name: string,
  args: Record<string, unknown> | Uint8Array = {},
  options?: CallOptions,
): Promise<T> {
  const bridge = window.__QM__;
  if (!bridge) return Promise.reject(kNoBridge);
  try {
    return bridge.invoke(name, args, options) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

// Subscribes to a named event from any sender; the handler also learns how long ago the event
// was sent. Resolves with the operation that removes the subscription; the caller runs it when
// its view goes away.
export function listenEvent<E extends EventName>(
  name: E,
  handler: (payload: PayloadOf<E>, ageMs: number) => void,
): Promise<() => void> {
  const bridge = window.__QM__;
  if (!bridge) return Promise.resolve(() => {});
  const remove = bridge.listen(name, (e) => handler(e.payload as PayloadOf<E>, e.age ?? 0));
  return Promise.resolve(remove);
}
