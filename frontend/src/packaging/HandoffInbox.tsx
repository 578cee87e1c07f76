import type { HandoffPayload } from "../frame/types";

export interface HandoffInboxProps {
  apiBaseUrl: string;
  onAcceptHandoff: (payload: HandoffPayload) => void;
}

// Stand-in for the hand-off inbox.
export function HandoffInbox(_props: HandoffInboxProps) {
  return <p className="m-0 text-[11px] text-[#89938c]">No incoming samples.</p>;
}
