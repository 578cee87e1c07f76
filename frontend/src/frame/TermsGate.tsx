import type { ReactNode } from "react";

// Wraps the application shell; the agreement screen joins it later.
export function TermsGate({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
