// Whether this system has a biometric facility at all: where it has none (Linux), the views leave
// their biometric rows out and name the master password alone. null until the status is read.
import { useEffect, useState } from "react";
import { call } from "../api/commands";
import { useLatestLoad } from "./useEvent";

export function useBiometricSupported(): boolean | null {
  const [supported, setSupported] = useState<boolean | null>(null);
  const start = useLatestLoad();
  useEffect(() => {
    start(
      () => call("status"),
      (r) => setSupported(r.ok && r.value.biometric_supported),
    );
  }, [start]);
  return supported;
}
