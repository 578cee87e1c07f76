import { createContext, useCallback, useContext, useState, type ReactNode } from "react";
import { KIT_FORMATS, type KitFormatGroup } from "./formatTable";
import { KIT_FORMAT_STORAGE_KEY, formatOrDefault, initialFormatId, selectorLine } from "./packagingRules";

// The kit destination chosen for every view. The frame draws the whole application inside the
// provider and the selector above the views; the choice survives reloads under `kit-format`.

export interface KitFormatContextValue {
  formatId: string;
  setFormatId: (id: string) => void;
}

const KitFormatContext = createContext<KitFormatContextValue>({ formatId: "mpc", setFormatId: () => undefined });

export function KitFormatProvider({ children }: { children: ReactNode }) {
  const [formatId, setFormatState] = useState(() => initialFormatId(() => window.localStorage.getItem(KIT_FORMAT_STORAGE_KEY)));
  const setFormatId = useCallback((id: string) => {
    setFormatState(id);
    try {
      window.localStorage.setItem(KIT_FORMAT_STORAGE_KEY, id);
    } catch {
      // A page without storage keeps the choice until it is reloaded.
    }
  }, []);
  return <KitFormatContext.Provider value={{ formatId, setFormatId }}>{children}</KitFormatContext.Provider>;
}

export function useKitFormat(): KitFormatContextValue {
  return useContext(KitFormatContext);
}

const GROUPS: readonly KitFormatGroup[] = ["Hardware", "DAWs", "Phone and tablet"];

export function KitFormatSelector() {
  const { formatId, setFormatId } = useKitFormat();
  const format = formatOrDefault(formatId);
  return (
    <div className="kit-format-selector" data-testid="kit-format-selector">
      <label className="flex items-center gap-2">
        <span className="section-label m-0">Kit destination</span>
        <select
          aria-label="Kit destination"
          value={format.id}
          onChange={(event) => setFormatId(event.target.value)}
          className="rounded-md border border-[#39434a] bg-[#14181b] px-2 py-1 text-[12px] text-[#f4f0e7]"
        >
          {GROUPS.map((group) => (
            <optgroup key={group} label={group}>
              {KIT_FORMATS.filter((entry) => entry.group === group).map((entry) => (
                <option key={entry.id} value={entry.id}>
                  {entry.name}
                </option>
              ))}
            </optgroup>
          ))}
        </select>
      </label>
      <span>
        <strong className="text-[#f4f0e7]" data-testid="kit-format-delivery">
          {format.delivery}
        </strong>
        <span className="ml-2">{selectorLine(format)}</span>
      </span>
    </div>
  );
}
