import { useEffect, useState } from "react";
import { BookOpen, CheckCircle2 } from "lucide-react";
import { errorText } from "../frame/notices";
import { PanelDialog, Badge } from "./PanelDialog";
import { vaultSyncBody, type VaultKit } from "./integrationRules";
import { packagingApi } from "./packagingApi";
import { FIELD } from "./ui";

export interface VaultPanelProps {
  isOpen: boolean;
  onClose: () => void;
  apiBaseUrl: string;
  currentKit?: VaultKit | null;
}

interface VaultResult {
  status: "idle" | "success" | "error";
  message: string;
  kitFile?: string;
  ledgerFile?: string;
}

interface VaultCounts {
  kits?: number;
  votes?: number;
}

const CARDS: readonly [string, string][] = [
  ["1. SQLite Database", "Stores your 5-star ratings, style associations, and anti-repetition quarantine (excludes sounds used in last 3 kits)."],
  ["2. Acoustic Vectors", "7-D mathematical fingerprints: transient sharpness, RMS energy, brightness, low-end ratio, duration, and root key."],
  ["3. Obsidian Vault", "Writes human-readable Markdown kit sheets with pad maps, BPM tags, and an exportable voting preference ledger."],
];

// Writes the kit sheets and the sound ledger into an Obsidian vault.
export function VaultPanel({ isOpen, onClose, apiBaseUrl, currentKit = null }: VaultPanelProps) {
  const [vaultPath, setVaultPath] = useState("~/Documents/Obsidian Vault");
  const [syncing, setSyncing] = useState(false);
  const [result, setResult] = useState<VaultResult>({ status: "idle", message: "" });
  const [counts, setCounts] = useState<VaultCounts | null>(null);

  useEffect(() => {
    if (!isOpen) return;
    let current = true;
    packagingApi
      .vaultInfo(apiBaseUrl)
      .then((reply) => {
        if (!current || !reply.ok) return;
        // The strip shows only counts the engine reports.
        const { totalKitsTracked: kits, totalVotesRecorded: votes } = reply.body;
        setCounts(typeof kits === "number" || typeof votes === "number" ? { kits, votes } : null);
      })
      .catch(() => undefined);
    return () => {
      current = false;
    };
  }, [isOpen, apiBaseUrl]);

  if (!isOpen) return null;

  const sync = async () => {
    setSyncing(true);
    try {
      const reply = await packagingApi.vaultSync(apiBaseUrl, vaultSyncBody(vaultPath, currentKit));
      if (!reply.ok) throw new Error(`Failed to sync with Obsidian: HTTP ${reply.status}`);
      if (reply.body.status === "error") throw new Error(errorText(reply.body) ?? "");
      setResult({
        status: "success",
        message: "Successfully synced kit markdown cards and voting ledger to your Obsidian Vault!",
        kitFile: reply.body.kit_markdown_path,
        ledgerFile: reply.body.ledger_markdown_path ?? reply.body.ledger_file,
      });
    } catch (thrown) {
      setResult({ status: "error", message: (thrown instanceof Error && thrown.message) || "Vault sync failed. Verify vault path exists." });
    } finally {
      setSyncing(false);
    }
  };

  return (
    <PanelDialog label="Obsidian Vault & Memory System" onClose={onClose}>
      <div className="flex flex-col gap-4">
        <div>
          <h3 className="m-0 flex flex-wrap items-center gap-2 pr-8 text-[16px] text-[#f4f0e7]">
            <BookOpen className="h-4 w-4 text-[#69a8f5]" aria-hidden="true" /> Obsidian Vault &amp; Memory System <Badge tone="blue">BI-DIRECTIONAL</Badge>
          </h3>
          <p className="m-0 mt-1 text-[11px] text-[#89938c]">Persistent memory, acoustic vectors, and automated Markdown knowledge syncing</p>
        </div>
        {counts ? (
          <div className="flex gap-4 rounded-md bg-[#111518] px-3 py-2 text-[11px]" data-testid="vault-counts">
            <span>{`Kits Tracked: ${counts.kits ?? 0}`}</span>
            <span>{`Recorded Votes: ${counts.votes ?? 0}`}</span>
          </div>
        ) : null}
        <div>
          <p className="format-section-title">How The App Remembers &amp; Votes</p>
          <div className="grid grid-cols-1 gap-2 sm:grid-cols-3">
            {CARDS.map(([title, text]) => (
              <div key={title} className="rounded-md border border-[#2b3338] bg-[#111518] p-2">
                <strong className="text-[11px] text-[#f4f0e7]">{title}</strong>
                <p className="m-0 mt-1 text-[10px] leading-relaxed text-[#89938c]">{text}</p>
              </div>
            ))}
          </div>
        </div>
        <label className="flex flex-col gap-1 text-[11px] text-[#89938c]">
          Obsidian Vault Location:
          <input
            type="text"
            className={FIELD}
            placeholder="e.g. ~/Documents/Obsidian Vault or /Volumes/Drive/Vault"
            value={vaultPath}
            onChange={(event) => setVaultPath(event.target.value)}
          />
          <span className="text-[10px]">
            Kit sheets are written to <code>Kits/{"{Kit Name}"}.md</code> and ratings to <code>Voting_Preferences_Ledger.md</code>.
          </span>
        </label>
        {currentKit ? (
          <div className="rounded-md border border-[#2b3338] bg-[#111518] p-3 text-[11px]">
            <strong className="text-[#f4f0e7]">{`Active Kit: ${currentKit.kit_name}`}</strong>
            <p className="m-0 mt-1 text-[#89938c]">{`${currentKit.samples.length} Pads • ${currentKit.bpm || 92} BPM • Root ${currentKit.root_key || "C"}`}</p>
            <p className="m-0 mt-1 text-[#89938c]">Ready to sync Markdown kit sheet with 16-pad drum topography table and acoustic metadata.</p>
          </div>
        ) : null}
        <button type="button" className="primary-action" disabled={syncing || vaultPath.trim() === ""} onClick={() => void sync()}>
          {syncing ? "Syncing to Obsidian Vault..." : "Sync Kit & Preferences to Vault Now"}
        </button>
        {result.status === "success" ? (
          <p className="format-success m-0 flex items-center gap-2" role="status">
            <CheckCircle2 className="h-4 w-4" aria-hidden="true" /> Sync Complete! {result.message}
          </p>
        ) : null}
        {result.status === "error" ? (
          <p className="format-error m-0" role="alert">
            {result.message}
          </p>
        ) : null}
        {result.status === "success" && (result.kitFile || result.ledgerFile) ? (
          <div className="rounded-md bg-[#111518] p-3 text-[10px]" data-testid="vault-generated-notes">
            <p className="m-0 mb-1 font-semibold text-[#f4f0e7]">Generated Notes:</p>
            {result.kitFile ? <p className="m-0 break-all">{`📄 ${result.kitFile}`}</p> : null}
            {result.ledgerFile ? <p className="m-0 break-all">{`📊 ${result.ledgerFile}`}</p> : null}
          </div>
        ) : null}
      </div>
    </PanelDialog>
  );
}
