import { useRef, useState } from "react";
import { Trash2, Upload } from "lucide-react";
import { importGrooveFile } from "./grooveImport";
import { readCustomGrooves, removeCustomGroove, storeCustomGroove, type GroovePattern } from "./grooves";

// The settings view's part of kit making: how kits are chosen, and the user's own grooves.
export function GrooveUploaderPanel({ isLlmConnected }: { isLlmConnected: boolean }) {
  const [grooves, setGrooves] = useState<GroovePattern[]>(() => readCustomGrooves());
  const [bars, setBars] = useState(4);
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const [success, setSuccess] = useState("");
  const [error, setError] = useState("");
  const fileInput = useRef<HTMLInputElement>(null);

  const onFile = async (file: File | undefined) => {
    if (!file) return;
    setBusy(true);
    setSuccess("");
    setError("");
    try {
      const groove = await importGrooveFile(file, bars, name);
      storeCustomGroove(groove);
      setGrooves(readCustomGrooves());
      setSuccess(`Successfully loaded "${groove.name}" (${groove.bars} Bars, ${groove.events.length} drum hits) into Beat Player!`);
      setName("");
      if (fileInput.current) fileInput.current.value = "";
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : "Failed to parse MIDI drum pattern.");
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="mt-6 rounded-xl border border-[#2b3338] bg-[#1b2024] p-4 text-[12px] text-[#aab3b7]" data-testid="groove-uploader">
      <div className="flex flex-wrap items-center gap-2">
        <h3 className="m-0 text-[14px] font-bold text-[#f4f0e7]">Two-Tier Generative Architecture</h3>
        <span className={`rounded px-1.5 py-0.5 text-[9px] font-bold ${isLlmConnected ? "bg-[#76c7a2]/20 text-[#76c7a2]" : "bg-[#f2c14e]/15 text-[#f2c14e]"}`}>
          {isLlmConnected ? "Tier 2: LLM Curator Mode Active" : "Tier 1: Advanced DSP Matchmaker (Offline Ready)"}
        </span>
      </div>
      <div className="mt-3 grid gap-2 sm:grid-cols-2">
        <div className="rounded-lg border border-[#2b3338] bg-[#20272b] p-3">
          <p className="m-0 font-bold text-[#f4f0e7]">Tier 1: Content-Aware DSP Matchmaker</p>
          <p className="m-0 mt-1 text-[11px] leading-relaxed">
            Always active. When no LLM is connected, the deterministic acoustic algorithm analyzes pitch/key, transient punch, attack/decay
            envelopes, and crest factors to assemble a harmonically locked kit with zero errors.
          </p>
        </div>
        <div className="rounded-lg border border-[#2b3338] bg-[#20272b] p-3">
          <p className="m-0 font-bold text-[#f4f0e7]">Tier 2: AI Agent Curator</p>
          <p className="m-0 mt-1 text-[11px] leading-relaxed">
            When an LLM is connected, the DSP Matchmaker pre-filters the acoustically optimal candidates first. The AI agent acts as executive
            curator—selecting the aesthetic feel, naming the kit, and mapping expressive articulations.
          </p>
        </div>
      </div>
      <details className="mt-3 rounded-lg border border-[#2b3338] bg-[#20272b] p-3">
        <summary className="cursor-pointer text-[12px] font-bold text-[#f4f0e7]">
          Secret Groove Vault: Custom 4-Bar &amp; 8-Bar Pattern Uploader{" "}
          <span className="rounded bg-[#8e6bbf]/25 px-1 text-[9px] text-[#c8a8f5]">Hidden Feature</span>
        </summary>
        <p className="m-0 mt-2 text-[11px]">Upload your own 4-bar or 8-bar MIDI drum patterns (.mid) to hear every kit play your signature grooves.</p>
        <p className="m-0 mt-1 text-[11px]">
          Uploads follow the <strong className="text-[#d9d5cc]">Standard Hardware Pad Map</strong> (Pad 1 = Kick, Pad 2 = Snare, Pad 5 = Hat).
        </p>
        <div className="mt-3 flex flex-wrap items-end gap-3">
          <div>
            <p className="m-0 text-[10px] font-bold text-[#89938c]">Pattern Length</p>
            <div className="mt-1 flex gap-1">
              {[4, 8].map((count) => (
                <button
                  key={count}
                  type="button"
                  aria-pressed={bars === count}
                  onClick={() => setBars(count)}
                  className={`rounded-md border px-2 py-1 text-[11px] ${bars === count ? "border-[#f2c14e] bg-[#f2c14e]/15 text-[#f2c14e]" : "border-[#39434a] bg-transparent text-[#d9d5cc]"}`}
                >
                  {`${count} Bars`}
                </button>
              ))}
            </div>
          </div>
          <label className="min-w-[200px] flex-1">
            <span className="text-[10px] font-bold text-[#89938c]">Pattern Name (Optional)</span>
            <input
              value={name}
              placeholder="e.g. My Signature Bounce"
              onChange={(event) => setName(event.target.value)}
              className="mt-1 w-full rounded-md border border-[#39434a] bg-[#1b2024] px-2 py-1 text-[12px] text-[#f4f0e7]"
            />
          </label>
          <label className="flex cursor-pointer items-center gap-1 rounded-md border border-[#f2c14e]/40 bg-[#f2c14e]/10 px-3 py-1.5 text-[11px] font-semibold text-[#f2c14e]">
            <Upload className="h-3.5 w-3.5" aria-hidden="true" />
            {busy ? "Parsing Pattern…" : "Choose .MID or .JSON Pattern"}
            <input
              ref={fileInput}
              type="file"
              accept=".mid,.midi,.json"
              className="sr-only"
              aria-label="Choose .MID or .JSON Pattern"
              disabled={busy}
              onChange={(event) => void onFile(event.target.files?.[0])}
            />
          </label>
        </div>
        <p className="m-0 mt-1 text-[10px] text-[#89938c]">Supports Format 0/1 General MIDI drum channels.</p>
        {success ? (
          <p className="m-0 mt-2 text-[11px] text-[#76c7a2]" role="status" data-testid="groove-upload-success">
            {success}
          </p>
        ) : null}
        {error ? (
          <p className="m-0 mt-2 text-[11px] text-[#ff9a88]" role="alert" data-testid="groove-upload-error">
            {error}
          </p>
        ) : null}
        <p className="m-0 mt-3 text-[11px] font-bold text-[#d9d5cc]">{`Your Saved Custom Grooves (${grooves.length})`}</p>
        <ul className="m-0 mt-1 flex list-none flex-col gap-1 p-0" data-testid="custom-grooves">
          {grooves.map((groove) => (
            <li key={groove.id} className="flex items-center gap-2 rounded-md bg-[#1b2024] px-2 py-1">
              <span className="min-w-0 flex-1">
                <span className="block text-[11px] font-semibold text-[#f4f0e7]">{groove.name}</span>
                <span className="block text-[10px] text-[#89938c]">{`${groove.bars} Bars • ${groove.events.length} drum hits • ${groove.defaultBpm} BPM`}</span>
              </span>
              <button
                type="button"
                title="Delete this custom pattern"
                aria-label={`Delete ${groove.name}`}
                onClick={() => {
                  removeCustomGroove(groove.id);
                  setGrooves(readCustomGrooves());
                }}
                className="border-0 bg-transparent p-1 text-[#aab3b7]"
              >
                <Trash2 className="h-3.5 w-3.5" aria-hidden="true" />
              </button>
            </li>
          ))}
        </ul>
      </details>
    </section>
  );
}

// Drawn at the foot of the settings panel.
export function KitMakingSettingsPanel({ isLlmConnected }: { isLlmConnected: boolean }) {
  return <GrooveUploaderPanel isLlmConnected={isLlmConnected} />;
}
