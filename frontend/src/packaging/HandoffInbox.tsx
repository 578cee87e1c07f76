import { useCallback, useEffect, useRef, useState } from "react";
import { Check, Inbox, Network, X } from "lucide-react";
import { BRAND } from "../frame/brand";
import { notify } from "../frame/notices";
import type { HandoffPayload } from "../frame/types";
import { PanelDialog } from "./PanelDialog";
import { packagingApi, type HandoffEntry, type SuiteInfo } from "./packagingApi";
import { BUTTON } from "./ui";

export interface HandoffInboxProps {
  apiBaseUrl: string;
  onAcceptHandoff?: (payload: HandoffPayload) => void;
}

export const HANDOFF_POLL_MS = 4000;

// Pending hand-offs that sibling applications addressed to this one, and the suite bus dialog.
// Titles, suite and file names come from other programs and are only ever shown as text.
export function HandoffInbox({ apiBaseUrl, onAcceptHandoff }: HandoffInboxProps) {
  const [pending, setPending] = useState<HandoffEntry[]>([]);
  const [suites, setSuites] = useState<SuiteInfo[]>([]);
  const [suiteDialogOpen, setSuiteDialogOpen] = useState(false);
  const alive = useRef(true);

  const poll = useCallback(
    () =>
      packagingApi
        .pendingHandoffs(apiBaseUrl, BRAND.product)
        .then((reply) => {
          if (!alive.current) return;
          if (reply.ok && reply.body.status === "success" && Array.isArray(reply.body.pending)) setPending(reply.body.pending);
          return packagingApi.suites(apiBaseUrl).then((suiteReply) => {
            if (!alive.current) return;
            if (suiteReply.ok && suiteReply.body.status === "success" && Array.isArray(suiteReply.body.suites)) setSuites(suiteReply.body.suites);
          });
        })
        // A failed poll is silent; the next one runs on time.
        .catch(() => undefined),
    [apiBaseUrl],
  );

  useEffect(() => {
    alive.current = true;
    void poll();
    const timer = window.setInterval(() => void poll(), HANDOFF_POLL_MS);
    return () => {
      alive.current = false;
      window.clearInterval(timer);
    };
  }, [poll]);

  const accept = async (entry: HandoffEntry) => {
    try {
      const reply = await packagingApi.acceptHandoff(apiBaseUrl, entry.id);
      if (!reply.ok) {
        console.error(`Accepting hand-off ${entry.id} failed: HTTP ${reply.status}`);
        return;
      }
      setPending((list) => list.filter((item) => item.id !== entry.id));
      onAcceptHandoff?.(entry as HandoffPayload);
      notify("success", `Accepted handoff from ${entry.source_suite ?? ""}`);
    } catch (error) {
      console.error("Accepting a hand-off failed", error);
    }
  };

  const dismiss = async (entry: HandoffEntry) => {
    setPending((list) => list.filter((item) => item.id !== entry.id));
    try {
      await packagingApi.dismissHandoff(apiBaseUrl, entry.id);
    } catch (error) {
      console.error("Dismissing a hand-off failed", error);
    }
  };

  const launch = async (suite: SuiteInfo) => {
    try {
      const reply = await packagingApi.launchSuite(apiBaseUrl, suite.id);
      if (reply.ok) {
        notify("success", reply.body.message || "Suite launched");
        void poll();
      }
    } catch (error) {
      console.error("Launching a suite application failed", error);
    }
  };

  return (
    <div className="flex flex-col gap-2" data-testid="handoff-inbox">
      <div className="flex flex-wrap items-center gap-2">
        {pending.length === 0 ? (
          <p className="m-0 flex items-center gap-1.5 text-[11px] text-[#89938c]">
            <Inbox className="h-3.5 w-3.5" aria-hidden="true" /> No incoming samples.
          </p>
        ) : null}
        <button type="button" className={`${BUTTON} ml-auto`} onClick={() => setSuiteDialogOpen(true)}>
          <Network className="h-3.5 w-3.5" aria-hidden="true" /> App Suite Handoff Bus
        </button>
      </div>
      {pending.map((entry) => (
        <article
          key={entry.id}
          className="flex items-center gap-3 rounded-md border border-[#69a8f5]/40 bg-[#141c24] px-3 py-2"
          data-testid="handoff-card"
        >
          <div className="min-w-0 flex-1">
            <p className="m-0 text-[10px] font-semibold uppercase tracking-wider text-[#69a8f5]">{`Incoming Suite Handoff from ${entry.source_suite ?? ""}`}</p>
            <p className="m-0 truncate text-[12px] text-[#f4f0e7]" data-testid="handoff-title">
              {`${entry.title ?? ""} · ${Array.isArray(entry.files) ? entry.files.length : 0} sample(s) ready to load into active kit`}
            </p>
          </div>
          <button type="button" className={BUTTON} onClick={() => void accept(entry)}>
            <Check className="h-3.5 w-3.5" aria-hidden="true" /> Accept into Kit
          </button>
          <button type="button" className="inline-flex h-7 w-7 items-center justify-center rounded-md border border-[#39434a] bg-transparent text-[#89938c]" title="Dismiss" aria-label="Dismiss" onClick={() => void dismiss(entry)}>
            <X className="h-3.5 w-3.5" aria-hidden="true" />
          </button>
        </article>
      ))}
      {suiteDialogOpen ? (
        <PanelDialog label="App Suite Handoff Bus" onClose={() => setSuiteDialogOpen(false)}>
          <h3 className="m-0 pr-8 text-[16px] text-[#f4f0e7]">App Suite Handoff Bus</h3>
          <p className="m-0 mt-1 text-[11px] text-[#89938c]">Inter-suite communication between tools</p>
          <ul className="m-0 mt-4 flex list-none flex-col gap-2 p-0">
            {suites.map((suite) => (
              <li key={suite.id} className="flex items-center gap-3 rounded-md border border-[#2b3338] bg-[#111518] px-3 py-2" data-testid="suite-row">
                <div className="min-w-0 flex-1">
                  <p className="m-0 flex flex-wrap items-center gap-2 text-[12px] font-semibold text-[#f4f0e7]">
                    {suite.name}
                    <span className={`text-[9px] font-bold ${suite.is_running ? "text-[#76c7a2]" : suite.is_available ? "text-[#69a8f5]" : "text-[#6c767d]"}`}>
                      {suite.is_running ? " Active" : suite.is_available ? "Installed" : "Offline"}
                    </span>
                  </p>
                  <p className="m-0 text-[10px] text-[#89938c]">{suite.description ?? ""}</p>
                </div>
                {suite.id !== "tessaloom" ? (
                  <button type="button" className={BUTTON} onClick={() => void launch(suite)}>
                    {suite.is_running ? "Switch" : "Launch"}
                  </button>
                ) : null}
              </li>
            ))}
          </ul>
          <p className="m-0 mt-4 text-[10px] text-[#89938c]">
            Shared Bus: <code className="text-[#d9d5cc]">~/.mpc_suite_handoff/</code>
          </p>
        </PanelDialog>
      ) : null}
    </div>
  );
}
