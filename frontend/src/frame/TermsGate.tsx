import { useCallback, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { ArrowDown, Check, ScrollText } from "lucide-react";
import { IMAGES } from "./brand";
import { EULA_TITLE, agreementBlocks, hasReachedEnd, isAgreementAccepted, storeAcceptance } from "./terms";

const BLOCKS = agreementBlocks();

function AgreementScreen({ onAccept }: { onAccept: () => void }) {
  const textBox = useRef<HTMLDivElement>(null);
  const [reachedEnd, setReachedEnd] = useState(false);
  const [ticked, setTicked] = useState(false);

  const testEnd = useCallback(() => {
    const box = textBox.current;
    if (box && hasReachedEnd(box)) setReachedEnd(true);
  }, []);

  // Also when the box is first laid out and whenever its size changes, so that a window tall
  // enough for the whole text unlocks the checkbox without any scrolling.
  useLayoutEffect(() => {
    testEnd();
    const box = textBox.current;
    if (!box || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(testEnd);
    observer.observe(box);
    return () => observer.disconnect();
  }, [testEnd]);

  return (
    <div className="fixed inset-0 z-[500] flex items-center justify-center bg-[#0d1114] p-4" data-testid="terms-gate">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="eula-title"
        aria-describedby="eula-hint"
        className="flex h-[min(calc(100vh-2rem),900px)] w-full max-w-3xl flex-col overflow-hidden rounded-2xl border border-[#39434a] bg-[#171e23] shadow-[0_30px_90px_rgba(0,0,0,0.6)]"
      >
        <header className="flex items-center gap-4 border-b border-[#2c363c] px-7 pb-4 pt-6">
          <img src={IMAGES.emblem} alt="" className="h-11 w-11 drop-shadow-[0_0_10px_rgba(131,197,212,0.35)]" />
          <div>
            <p className="text-[9px] font-bold uppercase tracking-[2px] text-amber-400">CORVANE · TESSALOOM</p>
            <h1 id="eula-title" className="mt-1 text-[19px] font-bold text-[#f4f0e7]">
              {EULA_TITLE}
            </h1>
          </div>
        </header>

        <div className="px-7 pt-4">
          {reachedEnd ? (
            <p
              id="eula-hint"
              className="flex items-center gap-2 rounded-lg border border-emerald-400/30 bg-emerald-400/10 px-3.5 py-2.5 text-[11.5px] text-emerald-300"
            >
              <Check className="h-4 w-4 shrink-0" aria-hidden="true" /> You&apos;ve reached the end. You can now tick the box
              below to agree.
            </p>
          ) : (
            <p
              id="eula-hint"
              className="flex items-center gap-2 rounded-lg border border-amber-400/30 bg-amber-400/10 px-3.5 py-2.5 text-[11.5px] text-amber-300"
            >
              <ScrollText className="h-4 w-4 shrink-0" aria-hidden="true" /> Please read the full agreement. Scroll to the
              bottom of the text to unlock the agreement checkbox.
            </p>
          )}
        </div>

        <div
          ref={textBox}
          tabIndex={0}
          aria-label="Agreement text"
          onScroll={testEnd}
          data-testid="eula-text"
          className="custom-scrollbar mx-7 my-4 min-h-0 flex-1 overflow-y-auto rounded-xl border border-[#2c363c] bg-[#12181c] px-5 py-4 text-[12px] leading-[1.75] text-[#b9c3c8]"
        >
          {BLOCKS.map((block, index) => (
            <p key={index} className="mb-4 whitespace-pre-line">
              {block.heading ? (
                <strong className="block font-bold text-white">{block.lines[0]}</strong>
              ) : (
                `${block.lines[0]}${block.lines.length > 1 ? "\n" : ""}`
              )}
              {block.lines.slice(1).join("\n")}
            </p>
          ))}
          <p className="pt-2 text-center text-[10px] text-[#6f7c84]">— End of agreement —</p>
        </div>

        <footer className="border-t border-[#2c363c] px-7 pb-5 pt-4">
          <label
            className={`flex items-start gap-2.5 text-[12px] ${reachedEnd ? "cursor-pointer text-[#e7e3da]" : "cursor-not-allowed text-[#5d686f]"}`}
          >
            <input
              type="checkbox"
              className="mt-0.5 h-4 w-4 accent-[#f2cb58]"
              disabled={!reachedEnd}
              checked={ticked}
              onChange={(event) => setTicked(event.target.checked)}
            />
            I have read and agree to the End User License Agreement and Terms of Service.
          </label>
          <div className="mt-4 flex items-center justify-between gap-4">
            <span className="flex items-center gap-1.5 text-[11px] text-[#8f9aa0]">
              {!reachedEnd ? (
                <>
                  Scroll down to continue
                  <ArrowDown className="h-3.5 w-3.5 animate-bounce" aria-hidden="true" />
                </>
              ) : !ticked ? (
                "Tick the box to continue."
              ) : null}
            </span>
            <button
              type="button"
              disabled={!ticked}
              onClick={onAccept}
              className="rounded-lg bg-[#f2cb58] px-5 py-2.5 text-[12px] font-bold text-[#262516] hover:bg-[#f9d975] disabled:opacity-45"
            >
              Agree and continue
            </button>
          </div>
        </footer>
      </div>
    </div>
  );
}

// Until the current agreement has been accepted in this web view, the agreement screen stands
// in for the application shell.
export function TermsGate({ children }: { children: ReactNode }) {
  const [accepted, setAccepted] = useState(() => isAgreementAccepted());
  if (accepted) return <>{children}</>;
  return (
    <AgreementScreen
      onAccept={() => {
        storeAcceptance();
        setAccepted(true);
      }}
    />
  );
}
