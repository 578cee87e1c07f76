import type { ReactNode } from "react";

// The stand-in body of a view whose area is not built yet: it names the view and, where the frame
// hands it something, shows what it received so that the wiring can be seen working.
export function ViewPlaceholder({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <section className="view-placeholder" data-placeholder="true">
      <h2>{title}</h2>
      {children}
    </section>
  );
}
