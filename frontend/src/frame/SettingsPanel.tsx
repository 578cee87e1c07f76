import { CircleAlert, CircleCheck, LoaderCircle, Plug, Settings } from "lucide-react";
import { KitMakingSettingsPanel } from "../kit-making/KitMakingSettingsPanel";
import { IMAGES } from "./brand";
import { LLM_PRESETS, isLlmConnected, isPresetChosen, type LlmPreset, type LlmSettings } from "./llmSettings";

export interface SettingsPanelProps {
  apiBaseUrl: string;
  llm: LlmSettings;
  onLlmChange: (next: Partial<Pick<LlmSettings, "baseUrl" | "modelName">>) => void;
  onTest: (baseUrl: string) => void;
  onPreset: (preset: LlmPreset) => void;
}

// The chosen preset is filled in its own colour: purple for Ollama, blue for LM Studio.
const PRESET_CHOSEN = [
  "border-purple-400/60 bg-purple-500/80 text-white",
  "border-blue-400/60 bg-blue-500/80 text-white",
] as const;
const PRESET_IDLE = "border-white/10 bg-white/5 text-[#c8d2d8] hover:bg-white/10";

export function SettingsPanel({ llm, onLlmChange, onTest, onPreset }: SettingsPanelProps) {
  const { status, message } = llm.connection;
  return (
    <section data-testid="settings-panel" className="grid gap-6">
      <div className="rounded-2xl border border-white/10 bg-white/5 p-6">
        <h2 className="flex items-center gap-2 text-[18px] font-bold text-[#f4f0e7]">
          <Settings className="h-5 w-5 text-[#69a8f5]" aria-hidden="true" /> Engine Settings
        </h2>

        <div className="mt-5 grid grid-cols-2 gap-3">
          {LLM_PRESETS.map((preset, index) => {
            const chosen = isPresetChosen(preset, llm.baseUrl);
            return (
              <button
                key={preset.label}
                type="button"
                aria-pressed={chosen}
                onClick={() => onPreset(preset)}
                className={`rounded-xl border px-4 py-2.5 text-[12px] font-semibold transition-colors ${
                  chosen ? PRESET_CHOSEN[index] : PRESET_IDLE
                }`}
              >
                {preset.label}
              </button>
            );
          })}
        </div>

        <label htmlFor="llm-base-url" className="mt-5 block text-[11px] font-semibold text-[#aab4b8]">
          Local LLM API Base URL
        </label>
        <div className="mt-1.5 flex gap-2">
          <input
            id="llm-base-url"
            type="text"
            spellCheck={false}
            autoComplete="off"
            value={llm.baseUrl}
            onChange={(event) => onLlmChange({ baseUrl: event.target.value })}
            className="min-w-0 flex-1 rounded-lg border px-3 py-2 font-mono text-[12px]"
          />
          <button
            type="button"
            disabled={llm.testing}
            onClick={() => onTest(llm.baseUrl)}
            className="flex items-center gap-1.5 rounded-lg border border-white/10 bg-white/10 px-4 py-2 text-[12px] font-semibold text-[#eee9de] hover:bg-white/15"
          >
            {llm.testing ? (
              <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" />
            ) : (
              <Plug className="h-4 w-4" aria-hidden="true" />
            )}
            Test
          </button>
        </div>
        {status !== "idle" ? (
          <p
            data-testid="llm-connection-status"
            data-status={status}
            role="status"
            className={`mt-2 flex items-start gap-1.5 text-[12px] ${status === "success" ? "text-emerald-400" : "text-rose-400"}`}
          >
            {status === "success" ? (
              <CircleCheck className="mt-px h-4 w-4 shrink-0" aria-hidden="true" />
            ) : (
              <CircleAlert className="mt-px h-4 w-4 shrink-0" aria-hidden="true" />
            )}
            <span>{message}</span>
          </p>
        ) : null}

        <label htmlFor="llm-model" className="mt-5 block text-[11px] font-semibold text-[#aab4b8]">
          Select Model
        </label>
        {llm.models.length > 0 ? (
          <select
            id="llm-model"
            value={llm.modelName}
            onChange={(event) => onLlmChange({ modelName: event.target.value })}
            className="mt-1.5 w-full rounded-lg border px-3 py-2 text-[12px]"
          >
            {llm.models.map((model) => (
              <option key={model} value={model}>
                {model}
              </option>
            ))}
          </select>
        ) : (
          <input
            id="llm-model"
            type="text"
            spellCheck={false}
            autoComplete="off"
            placeholder="e.g. llama3:latest"
            value={llm.modelName}
            onChange={(event) => onLlmChange({ modelName: event.target.value })}
            className="mt-1.5 w-full rounded-lg border px-3 py-2 font-mono text-[12px]"
          />
        )}
        <p className="mt-1.5 text-[10px] text-[#8f9aa0]">Make sure this matches the exact local model tag loaded in your engine.</p>
      </div>

      <KitMakingSettingsPanel isLlmConnected={isLlmConnected(llm)} />

      <footer className="flex items-center justify-center gap-2 text-[11px] text-[#8f9aa0]">
        <img src={IMAGES.appIcon} alt="App Icon" className="h-5 w-5 rounded" />
        <span>Tessaloom</span>
      </footer>
    </section>
  );
}
