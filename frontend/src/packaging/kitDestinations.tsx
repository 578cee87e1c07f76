import { createContext, useContext, useState, type ReactNode } from "react";

// The kit destination chosen for every view. The frame draws the whole application inside the
// provider and the selector above the views; neither takes anything from the frame.

export interface KitFormatContextValue {
  formatId: string;
  setFormatId: (id: string) => void;
}

const KitFormatContext = createContext<KitFormatContextValue>({ formatId: "mpc", setFormatId: () => undefined });

export function KitFormatProvider({ children }: { children: ReactNode }) {
  const [formatId, setFormatId] = useState("mpc");
  return <KitFormatContext.Provider value={{ formatId, setFormatId }}>{children}</KitFormatContext.Provider>;
}

export function useKitFormat(): KitFormatContextValue {
  return useContext(KitFormatContext);
}

export function KitFormatSelector() {
  const { formatId } = useKitFormat();
  return (
    <div className="kit-format-selector" data-testid="kit-format-selector">
      <span className="section-label m-0">KIT DESTINATION</span>
      <span className="text-[12px] font-semibold text-[#f4f0e7]">{formatId === "mpc" ? "MPC" : formatId}</span>
    </div>
  );
}
