import { useState } from "react";
import { BookOpen, Bot, X } from "lucide-react";
import type { ActiveKit } from "../frame/types";
import { AgentPanel } from "../packaging/AgentPanel";
import { VaultPanel } from "../packaging/VaultPanel";
import type { GeneratedKit } from "./generation";
import { vaultKitRecord, type UploadResult } from "./finishing";
import type { FinishingStatus } from "./finishingState";
import { FinishingPanel } from "./FinishingPanel";
import { DeliveryPanel } from "./DeliveryPanel";

export interface KitFinishingProps {
  apiBaseUrl: string;
  kit: GeneratedKit;
  directionText: string;
  // The note repeat tempo of the pads, when the page has one.
  noteRepeatBpm?: number;
  status: FinishingStatus;
  onKitChange: (update: (current: GeneratedKit | null) => GeneratedKit | null) => void;
  onHandoffToEnhancer: (kit: ActiveKit) => void;
  onHandoffToBuilder: (folder: string, kitName: string) => void;
  onReroll: () => void;
  onCreateAnother: () => void;
}

const LINK_BUTTON =
  "inline-flex items-center gap-1.5 rounded-md border border-[#39434a] bg-[#20272b] px-2.5 py-1.5 text-[11px] font-semibold text-[#d9d5cc] hover:border-[#69a8f5]";

// The end of the kit's page: the agent and vault panels, the status lines, finishing and delivery.
export function KitFinishing(props: KitFinishingProps) {
  const { apiBaseUrl, kit, directionText, noteRepeatBpm, status } = props;
  const [uploadResult, setUploadResult] = useState<UploadResult | null>(null);
  const [agentOpen, setAgentOpen] = useState(false);
  const [vaultOpen, setVaultOpen] = useState(false);

  return (
    <div className="flex flex-col gap-4" data-testid="kit-finishing-area">
      <div className="flex flex-wrap gap-2">
        <button
          type="button"
          title="Connect External LLM Agents (Claude Desktop, Cursor, Antigravity) via MCP"
          onClick={() => setAgentOpen(true)}
          className={LINK_BUTTON}
        >
          <Bot className="h-3.5 w-3.5 text-[#69a8f5]" aria-hidden="true" /> MCP Agent Connect
        </button>
        <button type="button" title="Sync Kit Markdown & Voting Ledger to Obsidian Vault" onClick={() => setVaultOpen(true)} className={LINK_BUTTON}>
          <BookOpen className="h-3.5 w-3.5 text-[#b79cf2]" aria-hidden="true" /> Sync to Obsidian
        </button>
      </div>

      {uploadResult ? (
        <p
          role="status"
          data-testid="upload-result"
          className={`m-0 rounded-lg border px-3 py-2 text-[12px] ${uploadResult.status === "success" ? "border-[#76c7a2]/50 bg-[#76c7a2]/10 text-[#76c7a2]" : "border-[#e0644f]/50 bg-[#e0644f]/10 text-[#ff9a88]"}`}
        >
          {uploadResult.message}
        </p>
      ) : null}
      {status.text ? (
        <div role="status" className="flex items-start gap-2 rounded-lg border border-[#f2c14e]/40 bg-[#f2c14e]/10 px-3 py-2">
          <p className="m-0 min-w-0 flex-1 break-words text-[12px] text-[#f4f0e7]" data-testid="finishing-status">
            {status.text}
          </p>
          <button type="button" aria-label="Dismiss message" onClick={status.clear} className="border-0 bg-transparent p-0 text-[#aab3b7]">
            <X className="h-3.5 w-3.5" aria-hidden="true" />
          </button>
        </div>
      ) : null}

      <FinishingPanel
        apiBaseUrl={apiBaseUrl}
        kit={kit}
        directionText={directionText}
        status={status}
        onKitChange={props.onKitChange}
        onHandoffToEnhancer={props.onHandoffToEnhancer}
        onHandoffToBuilder={props.onHandoffToBuilder}
      />
      <DeliveryPanel
        apiBaseUrl={apiBaseUrl}
        kit={kit}
        onUploadResult={setUploadResult}
        onReroll={props.onReroll}
        onCreateAnother={props.onCreateAnother}
      />

      <AgentPanel isOpen={agentOpen} onClose={() => setAgentOpen(false)} apiBaseUrl={apiBaseUrl} />
      <VaultPanel
        isOpen={vaultOpen}
        onClose={() => setVaultOpen(false)}
        apiBaseUrl={apiBaseUrl}
        currentKit={vaultKitRecord(kit, directionText, noteRepeatBpm)}
      />
    </div>
  );
}
