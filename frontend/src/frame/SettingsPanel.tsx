import { KitMakingSettingsPanel } from "../kit-making/KitMakingSettingsPanel";
import type { LlmSettings } from "./llmSettings";

export interface SettingsPanelProps {
  apiBaseUrl: string;
  llm: LlmSettings;
  onLlmChange: (next: Partial<LlmSettings>) => void;
}

// The settings panel in its first form: the language-model address and model name that kit
// generation sends. The connection probe and its presets replace this body later.
export function SettingsPanel({ llm, onLlmChange }: SettingsPanelProps) {
  return (
    <section data-testid="settings-panel">
      <h2 className="view-heading">Studio settings</h2>
      <div className="view-placeholder mt-4 grid gap-4">
        <label className="grid gap-1.5 text-[11px] text-[#aab4b8]">
          Language model address
          <input
            value={llm.baseUrl}
            onChange={(event) => onLlmChange({ baseUrl: event.target.value })}
            className="rounded-lg px-3 py-2 text-[13px]"
          />
        </label>
        <label className="grid gap-1.5 text-[11px] text-[#aab4b8]">
          Model name
          <input
            value={llm.modelName}
            onChange={(event) => onLlmChange({ modelName: event.target.value })}
            className="rounded-lg px-3 py-2 text-[13px]"
          />
        </label>
      </div>
      <KitMakingSettingsPanel isLlmConnected={llm.connection.status === "success"} />
    </section>
  );
}
