// Reading a failed call: views show errorMessage and branch only on errorCode.
import { kErrorCodes, type ErrorCode } from "./commands";

export function errorMessage(failure: unknown): string {
  if (failure && typeof failure === "object" && "message" in failure)
    return String((failure as { message: unknown }).message);
  return String(failure);
}

// The code of a command error; none for a failure that is no command error.
export function errorCode(failure: unknown): ErrorCode | undefined {
  if (!failure || typeof failure !== "object" || !("code" in failure)) return undefined;
  const code = String((failure as { code: unknown }).code);
  return (kErrorCodes as readonly string[]).includes(code) ? (code as ErrorCode) : undefined;
}
