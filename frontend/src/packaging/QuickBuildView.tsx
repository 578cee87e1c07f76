import { useState } from "react";
import { BookOpen, Cpu, Zap } from "lucide-react";
import { AgentPanel } from "./AgentPanel";
import { VaultPanel } from "./VaultPanel";
import { BUTTON } from "./ui";

export interface QuickBuildViewProps {
  apiBaseUrl: string;
  onKitExported?: (destination: string) => void;
}

// The quick build view: a genre-based kit in one request, auditioned, given a cover and delivered.
export function QuickBuildView({ apiBaseUrl }: QuickBuildViewProps) {
  const [agentOpen, setAgentOpen] = useState(false);
  const [vaultOpen, setVaultOpen] = useState(false);
  return (
    <div className="flex flex-col gap-4" data-testid="quick-build-view">
      <section className="rounded-xl border border-[#2b3338] border-t-[3px] border-t-[#ed7b79] bg-[#1b2024] p-5">
        <div className="flex flex-wrap items-center gap-2">
          <span className="inline-flex items-center gap-1 rounded border border-[#ed7b79]/50 px-1.5 py-0.5 text-[9px] font-bold tracking-wider text-[#ed7b79]">
            <Zap className="h-3 w-3" aria-hidden="true" /> QUICK BUILD
          </span>
          <span className="rounded border border-[#39434a] px-1.5 py-0.5 text-[9px] font-bold tracking-wider text-[#89938c]">Genre-based drum kits</span>
          <span className="ml-auto flex gap-2">
            <button type="button" className={BUTTON} onClick={() => setAgentOpen(true)}>
              <Cpu className="h-3.5 w-3.5" aria-hidden="true" /> MCP Tools
            </button>
            <button type="button" className={BUTTON} onClick={() => setVaultOpen(true)}>
              <BookOpen className="h-3.5 w-3.5" aria-hidden="true" /> Obsidian Vault
            </button>
          </span>
        </div>
        <h2 className="m-0 mt-3 text-[28px] font-extrabold text-[#f4f0e7]">Pick a feel. Build a kit.</h2>
        <p className="view-intro m-0 mt-1">
          Choose a style and kick sound. Build a kit from your collection, audition the drums, then choose artwork and an export
          destination.
        </p>
      </section>
      <AgentPanel isOpen={agentOpen} onClose={() => setAgentOpen(false)} apiBaseUrl={apiBaseUrl} />
      <VaultPanel isOpen={vaultOpen} onClose={() => setVaultOpen(false)} apiBaseUrl={apiBaseUrl} currentKit={null} />
    </div>
  );
}
