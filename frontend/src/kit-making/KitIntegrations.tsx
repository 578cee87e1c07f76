import { useState } from "react";
import { BookOpen, Bot } from "lucide-react";
import { AgentPanel } from "../packaging/AgentPanel";
import { VaultPanel } from "../packaging/VaultPanel";
import type { GeneratedKit } from "./generation";
import { vaultKitRecord } from "./finishing";

export interface KitIntegrationsProps {
  apiBaseUrl: string;
  kit: GeneratedKit | null;
  directionText: string;
  // The note repeat tempo of the pads, when the page has one.
  noteRepeatBpm?: number;
  className?: string;
}

const LINK_BUTTON =
  "inline-flex items-center gap-1.5 rounded-md border border-[#39434a] bg-[#20272b] px-2.5 py-1.5 text-[11px] font-semibold text-[#d9d5cc] hover:border-[#69a8f5]";

// The kit's links to outside tools: an AI agent over MCP, and the Obsidian notes vault.
export function KitIntegrations({ apiBaseUrl, kit, directionText, noteRepeatBpm, className }: KitIntegrationsProps) {
  const [agentOpen, setAgentOpen] = useState(false);
  const [vaultOpen, setVaultOpen] = useState(false);
  return (
    <div className={`flex flex-wrap gap-2 ${className ?? ""}`} data-testid="kit-integrations">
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
