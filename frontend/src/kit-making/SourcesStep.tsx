// Step 1 of the kit generator: the kit already made, the sound library, the sample folders, the
// kit's settings and the way on (a scan of the folders, or the library).
import type { Dispatch } from "react";
import { ArrowRight, FolderOpen, Library, Loader2, Plus, Trash2, X } from "lucide-react";
import { hasPads } from "./generation";
import { settingChanged, type GeneratorAction, type GeneratorState } from "./generatorState";
import { Panel, digits } from "./generatorUi";
import { KitSettingsPanels } from "./KitSettingsPanels";

export interface SourcesStepProps {
  state: GeneratorState;
  dispatch: Dispatch<GeneratorAction>;
  onBrowseFolder: () => Promise<void>;
  onScan: () => Promise<void>;
  onContinueWithLibrary: () => Promise<void>;
  onArticulationsChange: (on: boolean) => void;
}

export function SourcesStep({ state, dispatch, onBrowseFolder, onScan, onContinueWithLibrary, onArticulationsChange }: SourcesStepProps) {
  const { kit, useLibrary, figures, figuresLoading, busy, folderText, folders, pickerBusy, message } = state;
  const directionLabel = state.vibe || kit?.vibe || "Ready";
  return (
    <div className="flex flex-col gap-4" data-testid="generator-step-1">
      {hasPads(kit) ? (
        <Panel className="border-[#f2c14e]/40">
          <div className="flex flex-wrap items-center gap-3">
            <p className="m-0 text-[13px] font-bold text-[#f4f0e7]">
              {"Active Kit Ready: "}
              {kit.kit_name || "My_Kit"}
            </p>
            <span className="rounded bg-[#f2c14e]/15 px-1.5 text-[10px] text-[#f2c14e]">{`${kit.selected_samples.length} pads • ${directionLabel}`}</span>
            <span className="flex-1" />
            <button type="button" className="primary-action !w-auto" onClick={() => dispatch({ type: "stepChosen", step: 3 })}>
              {" Return to Kit (Step 3) →"}
            </button>
            <p className="m-0 w-full text-[11px] text-[#89938c]">
              Your generated kit is preserved and ready in Step 3. Return to audition pads, polish samples, or package into an expansion.
            </p>
          </div>
        </Panel>
      ) : null}

      <Panel>
        <div className="flex flex-wrap items-center gap-2">
          <Library className="h-4 w-4 text-[#76c7a2]" aria-hidden="true" />
          <h3 className="m-0 text-[13px] font-bold text-[#f4f0e7]">Sound Library</h3>
          {useLibrary && figures && figures.total_sounds > 0 ? (
            <span className="rounded bg-[#76c7a2]/20 px-1.5 text-[9px] font-bold text-[#76c7a2]">Active</span>
          ) : null}
          <span className="flex-1" />
          {figures && figures.total_sounds > 0 ? (
            <button
              type="button"
              disabled={busy}
              onClick={() => dispatch({ type: "libraryToggled" })}
              className={`rounded-md border px-2 py-1 text-[11px] ${useLibrary ? "border-[#76c7a2] bg-[#76c7a2]/15 text-[#76c7a2]" : "border-[#39434a] bg-transparent text-[#d9d5cc]"}`}
            >
              {useLibrary ? "Library Selected ✓" : "Use Library"}
            </button>
          ) : null}
        </div>
        <div className="mt-2 text-[12px] text-[#aab3b7]" data-testid="generator-library-figures">
          {figuresLoading ? (
            "Checking library…"
          ) : figures && figures.total_sounds > 0 ? (
            <>
              <p className="m-0">
                {digits(figures.total_sounds)}
                {" sounds indexed · "}
                <span className="text-[#76c7a2]">
                  {digits(figures.fresh_count)}
                  {" fresh"}
                </span>
                {" / "}
                {digits(figures.recently_used_count)}
                {" recently used"}
              </p>
              <p className="m-0 mt-1 text-[10px] text-[#89938c]">Anti-repetition is ON — sounds used in the last 3 kits are excluded from the LLM pool.</p>
            </>
          ) : (
            "No sounds in library yet. Add folders below or via the Library tab."
          )}
          {figures && figures.offline_sound_count > 0 ? (
            <p className="m-0 mt-1 text-[11px] text-[#e0a080]">
              <strong>
                {figures.offline_sound_count}
                {" sounds are on an offline drive"}
              </strong>
              {figures.offline_paths.length > 0 ? ` (${figures.offline_paths.join(", ")})` : ""}
              {" — they'll be skipped during generation. Plug the drive in to use them."}
            </p>
          ) : null}
          {useLibrary && figures && figures.fresh_count < 50 ? (
            <p className="m-0 mt-1 text-[11px] text-[#e0a080]">
              {"Fresh pool is low. Go to the "}
              <strong>Library</strong>
              {" tab and clear usage history to reset all sounds."}
            </p>
          ) : null}
        </div>
      </Panel>

      <Panel>
        <h3 className="m-0 flex items-center gap-2 text-[13px] font-bold text-[#f4f0e7]">
          <FolderOpen className="h-4 w-4 text-[#69a8f5]" aria-hidden="true" /> Sample folders
        </h3>
        <div className="mt-2 flex flex-wrap gap-2">
          <input
            aria-label="Folder path"
            value={folderText}
            placeholder="/path/to/your/samples"
            onChange={(event) => dispatch(settingChanged("folderText", event.target.value))}
            onKeyDown={(event) => {
              if (event.key === "Enter") dispatch({ type: "folderAdded" });
            }}
            className="min-w-[200px] flex-1 rounded-md border border-[#39434a] bg-[#20272b] px-3 py-1.5 text-[12px] text-[#f4f0e7]"
          />
          <button type="button" onClick={() => dispatch({ type: "folderAdded" })} className="flex items-center gap-1 rounded-md border border-[#39434a] bg-[#262e33] px-3 py-1.5 text-[12px] text-[#f4f0e7]">
            <Plus className="h-3.5 w-3.5" aria-hidden="true" /> Add
          </button>
          <button
            type="button"
            onClick={() => void onBrowseFolder()}
            disabled={pickerBusy}
            className="rounded-md border border-[#39434a] bg-[#262e33] px-3 py-1.5 text-[12px] text-[#f4f0e7]"
          >
            {pickerBusy ? "Opening..." : "Browse"}
          </button>
        </div>
        {folders.length > 0 ? (
          <ul className="custom-scrollbar m-0 mt-2 flex max-h-[160px] list-none flex-col gap-1 overflow-y-auto p-0" data-testid="folder-list">
            {folders.map((folder) => (
              <li key={folder} className="flex items-center gap-2 rounded-md bg-[#20272b] px-2 py-1 text-[11px] text-[#d9d5cc]">
                <span className="min-w-0 flex-1 truncate">{folder}</span>
                <button
                  type="button"
                  aria-label={`Remove ${folder}`}
                  onClick={() => dispatch({ type: "folderRemoved", folder })}
                  className="border-0 bg-transparent p-0 text-[#89938c]"
                >
                  <X className="h-3.5 w-3.5" aria-hidden="true" />
                </button>
              </li>
            ))}
            <li>
              <button type="button" onClick={() => dispatch({ type: "foldersCleared" })} className="flex items-center gap-1 border-0 bg-transparent p-0 text-[10px] text-[#89938c]">
                <Trash2 className="h-3 w-3" aria-hidden="true" /> Clear All
              </button>
            </li>
          </ul>
        ) : null}
        {message ? (
          <p className="m-0 mt-2 text-[11px] text-[#e0a080]" role="status" data-testid="folder-message">
            {message}
          </p>
        ) : null}
      </Panel>

      <KitSettingsPanels state={state} dispatch={dispatch} onArticulationsChange={onArticulationsChange} />

      <div className="flex justify-end">
        {useLibrary ? (
          <button type="button" className="primary-action !w-auto" disabled={busy} onClick={() => void onContinueWithLibrary()}>
            {busy ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" /> : <Library className="h-4 w-4" aria-hidden="true" />}
            {busy ? "Loading Library..." : "Continue with Library"}
          </button>
        ) : (
          <button type="button" className="primary-action !w-auto" disabled={folders.length === 0 || busy} onClick={() => void onScan()}>
            {busy ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" /> : <ArrowRight className="h-4 w-4" aria-hidden="true" />}
            {busy ? "Analyzing Audio..." : "Scan Folder & Continue"}
          </button>
        )}
      </div>
    </div>
  );
}
