import { useState } from "react";
import { HardDrive } from "lucide-react";

export interface DriveSyncBoxProps {
  apiBaseUrl: string;
  kitFolder?: string;
  kitName?: string;
  className?: string;
}

// Stand-in for the removable-drive box: it names the kit it would copy and answers the sync
// action without a kit folder as the real box does.
export function DriveSyncBox({ kitFolder, kitName = "Kit", className }: DriveSyncBoxProps) {
  const [message, setMessage] = useState("");
  return (
    <section className={`drive-sync-box ${className ?? ""}`} data-testid="drive-sync-box">
      <div className="flex items-center gap-2 text-[11px] text-[#89938c]">
        <HardDrive className="h-3.5 w-3.5" aria-hidden="true" />
        <span>{kitFolder ? `Copy ${kitName} to an MPC drive` : "MPC drive sync"}</span>
        <button
          type="button"
          className="ml-auto rounded-md border border-[#39434a] bg-transparent px-2 py-1 text-[10px] text-[#d9d5cc]"
          onClick={() => setMessage(kitFolder ? "" : "No active kit folder selected to sync.")}
        >
          Sync to drive
        </button>
      </div>
      {message ? <p className="m-0 mt-2 text-[10px] text-[#e0a080]">{message}</p> : null}
    </section>
  );
}
