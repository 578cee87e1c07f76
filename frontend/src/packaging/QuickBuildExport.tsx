import { FolderOpen, HardDrive, Loader2, Monitor, RotateCcw } from "lucide-react";
import { confirmTransfer } from "../frame/notices";
import { packagingApi } from "./packagingApi";
import { transferTarget, type ExportTarget, type QuickKit } from "./quickBuildRules";
import { BUTTON } from "./ui";

export interface ExportStepState {
  busy: boolean;
  result: { status: "success" | "error"; text: string } | null;
}

export interface QuickBuildExportProps {
  apiBaseUrl: string;
  kit: QuickKit;
  volumesScanned: number;
  state: ExportStepState;
  onState: (change: Partial<ExportStepState>) => void;
  onKitExported: (destination: string) => void;
  onBack: () => void;
  onStartOver: () => void;
}

const CARD = "flex min-w-0 flex-col gap-2 rounded-xl border border-[#2b3338] bg-[#1b2024] p-4";
const BADGE = "self-start rounded border border-[#39434a] px-1.5 py-0.5 text-[9px] font-bold tracking-wider text-[#aab3b7]";

// Delivery of the finished kit: onto MPC hardware storage, into MPC 3's expansions, or a chosen folder.
export function QuickBuildExport({ apiBaseUrl, kit, volumesScanned, state, onState, onKitExported, onBack, onStartOver }: QuickBuildExportProps) {
  const exportTo = async (target: ExportTarget) => {
    onState({ busy: true, result: null });
    try {
      let folder = "";
      if (target === "custom") {
        const picked = await packagingApi.pickFolder(apiBaseUrl);
        const body = picked.body as { status?: string; folder_path?: string | null };
        if (body.status !== "success" || !body.folder_path) return;
        folder = body.folder_path;
      }
      if (!(await confirmTransfer(transferTarget(target, folder)))) return;
      const reply = await packagingApi.exportToMpc(apiBaseUrl, {
        kit_path: kit.output_folder,
        target_type: target,
        ...(target === "custom" ? { custom_dest: folder } : {}),
      });
      if (reply.body.status === "success" && reply.body.result) {
        onState({ result: { status: "success", text: reply.body.result.message || "Kit successfully exported to MPC!" } });
        onKitExported(reply.body.result.destination_path ?? "");
      } else {
        onState({ result: { status: "error", text: reply.body.message || "Export to MPC failed." } });
      }
    } catch (error) {
      onState({ result: { status: "error", text: `Export error: ${error instanceof Error ? error.message : String(error)}` } });
    } finally {
      onState({ busy: false });
    }
  };

  return (
    <section className="flex flex-col gap-4 rounded-xl border border-[#2b3338] bg-[#161b1e] p-4" data-testid="quick-step-export">
      <div>
        <h3 className="m-0 text-[18px] font-extrabold text-[#f4f0e7]">Take your kit to your MPC</h3>
        <p className="m-0 mt-1 text-[12px] text-[#aab3b7]">
          Your kit is packaged. Listen to the drums before exporting, then choose where you want to send it.
        </p>
      </div>
      <div className="flex flex-wrap items-center gap-2 rounded-lg border border-[#69a8f5]/40 bg-[#141c24] px-3 py-2 text-[11px] text-[#a9c8ee]">
        <strong>Dual Backward-Compatible Export Active:</strong>
        <span className="break-all">{`${kit.kit_name}.xtd`}</span>
        <span>(MPC OS 3.10) and legacy</span>
        <span className="break-all">{`${kit.kit_name}.xpm`}</span>
        <span>(MPC 2.10–2.15)</span>
        <span className="rounded border border-[#69a8f5]/50 px-1.5 py-0.5 text-[9px] font-bold">Live III, XL, One, Live I/II, X, Force, MPC 3</span>
      </div>
      <div className="grid grid-cols-1 gap-3 md:grid-cols-3">
        <div className={CARD}>
          <span className={BADGE}>{volumesScanned > 0 ? `${volumesScanned} volume(s) scanned` : "Hardware SD / USB"}</span>
          <strong className="flex items-center gap-2 text-[13px] text-[#f4f0e7]">
            <HardDrive className="h-4 w-4" aria-hidden="true" /> MPC Hardware Storage
          </strong>
          <p className="m-0 flex-1 text-[11px] text-[#89938c]">Installs the kit into the Expansions folder of the connected MPC drive or SD card.</p>
          <button type="button" className={BUTTON} disabled={state.busy} onClick={() => void exportTo("hardware")}>
            Export to MPC Hardware
          </button>
        </div>
        <div className={CARD}>
          <span className={BADGE}>Desktop 3.10</span>
          <strong className="flex items-center gap-2 text-[13px] text-[#f4f0e7]">
            <Monitor className="h-4 w-4" aria-hidden="true" /> MPC 3 Desktop Software
          </strong>
          <p className="m-0 flex-1 text-[11px] text-[#89938c]">Installs the kit into Music / MPC Expansions and opens MPC 3.</p>
          <button type="button" className={BUTTON} disabled={state.busy} onClick={() => void exportTo("mpc3_desktop")}>
            Install &amp; Open in MPC 3
          </button>
        </div>
        <div className={CARD}>
          <span className={BADGE}>Custom Path</span>
          <strong className="flex items-center gap-2 text-[13px] text-[#f4f0e7]">
            <FolderOpen className="h-4 w-4" aria-hidden="true" /> Custom Folder / Drive
          </strong>
          <p className="m-0 flex-1 text-[11px] text-[#89938c]">Choose any destination folder or external backup drive using native file picker.</p>
          <button type="button" className={BUTTON} disabled={state.busy} onClick={() => void exportTo("custom")}>
            <FolderOpen className="h-3.5 w-3.5" aria-hidden="true" />
            {" Choose Custom Folder"}
          </button>
        </div>
      </div>
      {state.busy ? (
        <p className="m-0 flex items-center gap-2 text-[11px] text-[#a9c8ee]" role="status" aria-label="Exporting">
          <Loader2 className="h-3.5 w-3.5 animate-spin" aria-hidden="true" />
        </p>
      ) : null}
      {state.result ? (
        <p
          className={`m-0 break-words rounded-md px-3 py-2 text-[12px] ${state.result.status === "success" ? "bg-[#132a1f] text-[#b1e3cb]" : "bg-[#2a1416] text-[#f3b5b3]"}`}
          role={state.result.status === "success" ? "status" : "alert"}
          data-testid="quick-export-result"
        >
          {state.result.text}
        </p>
      ) : null}
      <div className="rounded-lg border border-[#2b3338] bg-[#1b2024] p-3 text-[11px]">
        <strong className="text-[#f4f0e7]">Kit Output Overview</strong>
        <dl className="m-0 mt-2 grid grid-cols-[auto_minmax(0,1fr)] gap-x-3 gap-y-1">
          <dt className="text-[#89938c]">Source Folder:</dt>
          <dd className="m-0 break-all text-[#d9d5cc]">{kit.output_folder}</dd>
          <dt className="text-[#89938c]">XTD Program:</dt>
          <dd className="m-0 break-all text-[#d9d5cc]">{kit.xtd_path}</dd>
          <dt className="text-[#89938c]">Artwork:</dt>
          <dd className="m-0 break-all text-[#d9d5cc]">{kit.artwork_path}</dd>
        </dl>
      </div>
      <div className="flex flex-wrap gap-2">
        <button type="button" className={BUTTON} onClick={onBack}>
          ← Back to Artwork Controls
        </button>
        <button type="button" className={`${BUTTON} ml-auto`} onClick={onStartOver}>
          <RotateCcw className="h-3.5 w-3.5" aria-hidden="true" />
          {" Start New Auto Beat Kit"}
        </button>
      </div>
    </section>
  );
}
