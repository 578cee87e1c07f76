import { useEffect, useRef, useState } from "react";
import { Check, Copy, Radio } from "lucide-react";
import { PanelDialog, Badge } from "./PanelDialog";
import { AGENT_TOOLS, agentSnippets } from "./integrationRules";
import { BUTTON } from "./ui";
import { packagingApi } from "./packagingApi";
import { shellBridge } from "../frame/shellEvents";

export interface AgentPanelProps {
  isOpen: boolean;
  onClose: () => void;
  apiBaseUrl: string;
}

type TestState = "idle" | "testing" | "success" | "error";

// How to connect an AI assistant to the engine's JSON-RPC endpoint, with a live ping.
export function AgentPanel({ isOpen, onClose, apiBaseUrl }: AgentPanelProps) {
  const [copied, setCopied] = useState<"claude" | "cursor" | null>(null);
  const [testState, setTestState] = useState<TestState>("idle");
  const [output, setOutput] = useState("");
  const timers = useRef<number[]>([]);
  useEffect(() => () => timers.current.forEach((timer) => window.clearTimeout(timer)), []);
  if (!isOpen) return null;

  const snippets = agentSnippets(apiBaseUrl, shellBridge() !== undefined);
  const endpoint = `${apiBaseUrl}/api/mcp`;

  const copy = (which: "claude" | "cursor") => {
    void navigator.clipboard?.writeText(snippets[which]).catch(() => undefined);
    setCopied(which);
    timers.current.push(window.setTimeout(() => setCopied(null), 2000));
  };

  const ping = async () => {
    setTestState("testing");
    setOutput("");
    try {
      const reply = await packagingApi.mcpToolsList(apiBaseUrl);
      setTestState("success");
      setOutput(JSON.stringify(reply, null, 2));
    } catch (thrown) {
      setTestState("error");
      setOutput(thrown instanceof Error && thrown.message ? thrown.message : "Failed to connect to MCP endpoint.");
    }
  };

  const snippetBox = (which: "claude" | "cursor", title: string, file: string) => (
    <div className="flex min-w-0 flex-col gap-2 rounded-lg border border-[#2b3338] bg-[#111518] p-3">
      <div className="flex items-center justify-between gap-2">
        <span className="text-[11px] font-semibold text-[#f4f0e7]">{title}</span>
        <button type="button" className={BUTTON} onClick={() => copy(which)}>
          {copied === which ? <Check className="h-3 w-3" aria-hidden="true" /> : <Copy className="h-3 w-3" aria-hidden="true" />}
          {copied === which ? "Copied!" : "Copy JSON"}
        </button>
      </div>
      <span className="text-[10px] text-[#89938c]">{file}</span>
      <pre className="m-0 overflow-x-auto whitespace-pre text-[10px] text-[#b1e3cb]">{snippets[which]}</pre>
    </div>
  );

  return (
    <PanelDialog label="MCP Connectability (Model Context Protocol)" onClose={onClose} wide>
      <div className="flex flex-col gap-4">
        <div>
          <h3 className="m-0 flex flex-wrap items-center gap-2 pr-8 text-[16px] text-[#f4f0e7]">
            MCP Connectability (Model Context Protocol) <Badge>ACTIVE</Badge>
          </h3>
          <p className="m-0 mt-1 text-[11px] text-[#89938c]">Connect external AI agents (Claude Desktop, Cursor, Antigravity) directly to this studio</p>
        </div>
        <div className="grid gap-2 rounded-lg border border-[#2b3338] bg-[#111518] p-3 text-[11px]">
          <div className="flex flex-wrap items-center justify-between gap-2">
            <strong className="flex items-center gap-1.5 text-[#f4f0e7]">
              <Radio className="h-3.5 w-3.5 text-[#76c7a2]" aria-hidden="true" /> MCP JSON-RPC 2.0 Native Endpoints
            </strong>
            <span className="text-[#76c7a2]">Listening on Port 8001</span>
          </div>
          <div className="flex flex-wrap gap-x-3">
            <span className="text-[#89938c]">HTTP / SSE Endpoint</span>
            <code className="break-all text-[#d9d5cc]">{endpoint}</code>
          </div>
          <div className="flex flex-wrap gap-x-3">
            <span className="text-[#89938c]">Stdio Runner Script</span>
            <code className="text-[#d9d5cc]">scripts/mpc_mcp_server.mjs</code>
          </div>
        </div>
        <p className="format-section-title m-0">Client Configuration Snippets</p>
        <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
          {snippetBox("claude", "Claude Desktop", "claude_desktop_config.json")}
          {snippetBox("cursor", "Cursor / Windsurf", "~/.cursor/mcp.json")}
        </div>
        <div className="flex flex-col gap-2">
          <button type="button" className={BUTTON} disabled={testState === "testing"} onClick={() => void ping()}>
            {testState === "testing" ? "Testing MCP Protocol..." : "Test JSON-RPC 2.0 Protocol Ping"}
          </button>
          {testState === "success" ? <span className="text-[11px] text-[#76c7a2]"> Endpoint Responding Correctly!</span> : null}
          {testState === "error" ? <span className="text-[11px] text-[#ed7b79]">Connection Failed</span> : null}
          {output ? (
            <pre className="m-0 max-h-[220px] overflow-auto rounded-md bg-[#0d1012] p-2 text-[10px] text-[#d9d5cc]" data-testid="agent-ping-output">
              {output}
            </pre>
          ) : null}
        </div>
        <div>
          <p className="format-section-title">{`Exposed MCP Tools (${AGENT_TOOLS.length})`}</p>
          <div className="grid grid-cols-1 gap-2 md:grid-cols-2">
            {AGENT_TOOLS.map((tool) => (
              <div key={tool.name} className="rounded-md border border-[#2b3338] bg-[#111518] p-2">
                <code className="text-[10px] text-[#f2cb58]">{tool.name}</code>
                <p className="m-0 mt-1 text-[10px] text-[#89938c]">{tool.text}</p>
              </div>
            ))}
          </div>
        </div>
      </div>
    </PanelDialog>
  );
}
