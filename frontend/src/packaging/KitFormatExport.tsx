import { useKitFormat } from "./kitDestinations";

export interface KitFormatExportProps {
  apiBaseUrl: string;
  samplePaths: string[];
  kitName: string;
  allSamplePaths?: string[];
}

// Stand-in for the box that exports a kit to the chosen kit destination.
export function KitFormatExport({ samplePaths, kitName, allSamplePaths }: KitFormatExportProps) {
  const { formatId } = useKitFormat();
  return (
    <section className="kit-format-export mb-4 rounded-[10px] border border-[#2b3338] bg-[#1b2024] px-4 py-3" data-testid="kit-format-export">
      <p className="m-0 text-[11px] text-[#89938c]">
        {`Export ${kitName} · ${samplePaths.length} pads · ${(allSamplePaths ?? samplePaths).length} sounds → ${formatId === "mpc" ? "MPC" : formatId}`}
      </p>
    </section>
  );
}
