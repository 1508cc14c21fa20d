// The texts of the signing confirmation window that follow from the request alone.
import type { ConfirmRequest } from "../api/types";

// The program named in the title: the application, else the outermost command, else unknown.
export function programLabel(request: Pick<ConfirmRequest, "app" | "commands">): string {
  return request.app ?? request.commands[0] ?? "未知程序";
}

// Whole seconds until the agent refuses by itself, rounded up, never below 0.
export function secondsLeft(deadline: number, now: number): number {
  return Math.max(0, Math.ceil((deadline - now) / 1000));
}
