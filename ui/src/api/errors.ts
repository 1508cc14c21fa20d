// Reading a failed call: views show errorMessage and branch only on errorCode.

export function errorMessage(failure: unknown): string {
  if (failure && typeof failure === "object" && "message" in failure)
    return String((failure as { message: unknown }).message);
  return String(failure);
}

export function errorCode(failure: unknown): string | undefined {
  if (failure && typeof failure === "object" && "code" in failure)
    return String((failure as { code: unknown }).code);
  return undefined;
}
