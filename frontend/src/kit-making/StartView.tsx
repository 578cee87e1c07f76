import { useState } from "react";
import { Sparkles } from "lucide-react";
import type { ActiveKit } from "../frame/types";

export interface StartViewProps {
  apiBaseUrl: string;
  onLibrary: () => void;
  onAuto: () => void;
  onStart: (direction: string) => void;
  activeKitData: ActiveKit | null;
  onResumeActiveKit: () => void;
  onClearActiveKit: () => void;
}

// Stand-in for the start view: enough of it to start a direction and reach the shared kit.
export function StartView({ onLibrary, onAuto, onStart, activeKitData, onResumeActiveKit, onClearActiveKit }: StartViewProps) {
  const [direction, setDirection] = useState("Modern Boom Bap");
  return (
    <div>
      <span className="page-eyebrow">
        <span className="live-dot" /> YOUR DRUMS. YOUR DIRECTION.
      </span>
      <h1 className="start-heading">
        Make a kit from <em>your own sounds</em>
      </h1>
      <div className="start-columns">
        <section className="brief-panel">
          <p className="section-label">DIRECTION</p>
          <label className="brief-label" htmlFor="start-direction">
            Describe the kit you want
          </label>
          <textarea
            id="start-direction"
            rows={3}
            value={direction}
            onChange={(event) => setDirection(event.target.value)}
            className="w-full rounded-lg p-3 text-[13px]"
          />
          <div className="brief-footer">
            <button type="button" className="primary-action" onClick={() => onStart(direction)}>
              <Sparkles className="h-4 w-4" aria-hidden="true" /> Find my drums (Match My Pads)
            </button>
          </div>
        </section>
        <aside className="session-aside">
          {activeKitData ? (
            <section>
              <p className="section-label">ACTIVE KIT</p>
              <p className="m-0 text-[13px] font-bold">{activeKitData.kitName}</p>
              <div className="mt-3 flex gap-2">
                <button type="button" className="primary-action" onClick={onResumeActiveKit}>
                  Resume
                </button>
                <button
                  type="button"
                  onClick={onClearActiveKit}
                  className="rounded-lg border border-[#39434a] bg-transparent px-3 text-[12px] text-[#d9d5cc]"
                >
                  Clear
                </button>
              </div>
            </section>
          ) : null}
          <button type="button" className="library-card text-left" onClick={onLibrary}>
            <span className="library-card-title">Sound library</span>
          </button>
          <button type="button" className="direction-card text-left text-[13px] font-bold text-[#f4f0e7]" onClick={onAuto}>
            Quick build
          </button>
        </aside>
      </div>
    </div>
  );
}
