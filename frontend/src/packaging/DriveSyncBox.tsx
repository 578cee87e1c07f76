import { useCallback, useEffect, useState } from "react";
import { HardDrive, RefreshCw } from "lucide-react";
import { confirmTransfer } from "../frame/notices";
import { Badge } from "./PanelDialog";
import { shownDrive } from "./integrationRules";
import { packagingApi, type RemovableDriveInfo } from "./packagingApi";
import { BUTTON, FIELD, ICON_BUTTON } from "./ui";

export interface DriveSyncBoxProps {
  apiBaseUrl: string;
  kitFolder?: string;
  kitName?: string;
  className?: string;
}

type Subfolder = "Expansions" | "Programs";

// Copies a kit folder onto a removable SD card or USB drive for a standalone MPC.
export function DriveSyncBox({ apiBaseUrl, kitFolder = "", kitName = "Kit", className }: DriveSyncBoxProps) {
  const [drives, setDrives] = useState<RemovableDriveInfo[]>([]);
  const [chosenMount, setChosenMount] = useState("");
  const [subfolder, setSubfolder] = useState<Subfolder>("Expansions");
  const [scanning, setScanning] = useState(false);
  const [syncing, setSyncing] = useState(false);
  const [result, setResult] = useState<{ status: "success" | "error"; message: string } | null>(null);

  const fetchDrives = useCallback(
    () =>
      packagingApi
        .detectDrives(apiBaseUrl)
        .then((reply) => {
          const listed = reply.body.drives;
          if (Array.isArray(listed)) {
            setDrives(listed);
            if (listed.length > 0) setChosenMount((chosen) => chosen || listed[0].mount_path);
          }
        })
        // The box keeps its previous list.
        .catch(() => undefined)
        .finally(() => setScanning(false)),
    [apiBaseUrl],
  );

  const scan = () => {
    setScanning(true);
    return fetchDrives();
  };

  // The drives are asked for at once, and again for another engine address.
  const [scannedFor, setScannedFor] = useState<string | null>(null);
  if (scannedFor !== apiBaseUrl) {
    setScannedFor(apiBaseUrl);
    setScanning(true);
  }
  useEffect(() => {
    void fetchDrives();
  }, [fetchDrives]);

  const drive = shownDrive(drives, chosenMount);

  const sync = async () => {
    if (!kitFolder) {
      setResult({ status: "error", message: "No active kit folder selected to sync." });
      return;
    }
    if (!chosenMount) {
      setResult({ status: "error", message: "Please select a mounted SD card or USB flash drive." });
      return;
    }
    if (!(await confirmTransfer({ external: true, destination: chosenMount }))) return;
    setSyncing(true);
    setResult(null);
    try {
      const reply = await packagingApi.syncToDrive(apiBaseUrl, { kit_folder: kitFolder, drive_mount: chosenMount, subfolder });
      if (reply.body.status === "success") {
        setResult({ status: "success", message: reply.body.message || `Successfully synced to ${reply.body.synced_path ?? ""}` });
      } else {
        setResult({ status: "error", message: reply.body.message || "Failed to sync to card." });
      }
    } catch (thrown) {
      setResult({ status: "error", message: (thrown instanceof Error && thrown.message) || "Network error syncing to drive." });
    } finally {
      setSyncing(false);
    }
  };

  const toggle = (value: Subfolder, title: string) => (
    <button
      type="button"
      title={title}
      aria-pressed={subfolder === value}
      className={`rounded-md border px-2 py-1 text-[10px] font-semibold ${
        subfolder === value ? "border-[#76c7a2] bg-[#132a1f] text-[#b1e3cb]" : "border-[#39434a] bg-transparent text-[#89938c]"
      }`}
      onClick={() => setSubfolder(value)}
    >
      {`${value}/`}
    </button>
  );

  return (
    <section
      className={`drive-sync-box flex flex-col gap-2 rounded-[10px] border border-[#2b3338] bg-[#1b2024] px-4 py-3 ${className ?? ""}`}
      aria-label="Standalone SD / USB Card Sync"
      data-testid="drive-sync-box"
    >
      <div className="flex flex-wrap items-center gap-x-3 gap-y-2">
        <HardDrive className="h-4 w-4 shrink-0 text-[#76c7a2]" aria-hidden="true" />
        <div className="flex min-w-0 flex-1 flex-col">
          <span className="flex flex-wrap items-center gap-2 text-[12px] font-semibold text-[#f4f0e7]">
            Standalone SD / USB Card Sync
            {drive?.has_mpc_structure ? <Badge>MPC Ready</Badge> : null}
          </span>
          <span className="truncate text-[10px] text-[#89938c]" data-testid="drive-sync-drive">
            {drive ? `${drive.name} · ${drive.free_formatted ?? ""}` : "No removable SD card or USB thumb drive mounted"}
          </span>
        </div>
        {drives.length > 1 ? (
          <select
            aria-label="Removable drive"
            className={FIELD}
            value={chosenMount}
            onChange={(event) => setChosenMount(event.target.value)}
          >
            {drives.map((entry) => (
              <option key={entry.mount_path} value={entry.mount_path}>
                {`${entry.name} (${entry.free_formatted ?? ""})`}
              </option>
            ))}
          </select>
        ) : null}
        <span className="flex gap-1">
          {toggle("Expansions", "Writes to [Drive]/Expansions/[Kit] for MPC Expansion Browser with art tiles")}
          {toggle("Programs", "Writes to [Drive]/Programs/[Kit] for direct User Program loading")}
        </span>
        <button type="button" className={ICON_BUTTON} title="Rescan Removable Drives" aria-label="Rescan Removable Drives" onClick={() => void scan()}>
          <RefreshCw className={`h-3.5 w-3.5 ${scanning ? "animate-spin" : ""}`} aria-hidden="true" />
        </button>
        <button type="button" className={BUTTON} disabled={syncing || drives.length === 0} onClick={() => void sync()}>
          {syncing ? `Syncing ${kitName}...` : "1-Click Standalone Sync"}
        </button>
      </div>
      {result ? (
        <p className={`m-0 text-[11px] ${result.status === "success" ? "text-[#76c7a2]" : "text-[#ed7b79]"}`} role={result.status === "error" ? "alert" : "status"}>
          {result.status === "success" ? <strong>Ready for Standalone! </strong> : null}
          {result.message}
        </p>
      ) : null}
    </section>
  );
}
