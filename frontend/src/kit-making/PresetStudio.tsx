import { useEffect, useRef, useState } from "react";
import { ArrowLeftRight, Copy, Library, PanelLeftClose, PanelLeftOpen, Plus, Save, Star, Trash2, X, Zap } from "lucide-react";
import { requestConfirmation } from "../frame/notices";
import {
  activatePadPreset,
  builtinPadPresets,
  deletePadPreset,
  loadPadPresets,
  padLayers,
  padMuteGroup,
  savePadPreset,
  type PadLayerDefinition,
  type PadTopographyPreset,
} from "./padPresets";
import {
  CELL_CORNERS,
  CELL_CORNER_NAMES,
  COLOUR_CLASSES,
  HARDWARE_PAD_ORDER,
  assignEntirePad,
  assignToCell,
  autoRoundRobin,
  autoSplitVelocities,
  categoryColourKey,
  cellAssignButtons,
  chokeGroupMessage,
  chokeGroups,
  clearCell,
  clonePreset,
  duplicatePreset,
  editCell,
  editPresetField,
  filterPresets,
  instrumentPalette,
  layerShortLabel,
  macro808NextToKick,
  macroClassicMpc,
  macroClusterHats,
  newCustomPreset,
  presetPlatformFilters,
  setSlotField,
  setVelocityEnd,
  setVelocityStart,
  swapMessage,
  swapPads,
  targetPlatforms,
  triggerModes,
} from "./presetStudio";
import { PlatformBadge } from "./PresetSelector";

export interface PresetStudioProps {
  isOpen: boolean;
  onClose: () => void;
  apiBaseUrl: string;
  onPresetActivated?: (preset: PadTopographyPreset) => void;
  onBrowseLibrary?: () => void;
}

type Status = { kind: "success" | "error"; text: string } | null;

function errorMessage(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

const chip = "rounded-md border border-[#39434a] bg-[#20272b] px-2 py-1 text-[11px] text-[#e8e4da] hover:border-[#f2c14e]/60";

// The full-screen editor of pad layouts: 16 pads × 4 cells.
export function PresetStudio({ isOpen, onClose, apiBaseUrl, onPresetActivated, onBrowseLibrary }: PresetStudioProps) {
  const [presets, setPresets] = useState<PadTopographyPreset[]>([...builtinPadPresets]);
  const [activeId, setActiveId] = useState("mpc-standard");
  const [filter, setFilter] = useState("all");
  const [working, setWorking] = useState<PadTopographyPreset>(() => clonePreset(builtinPadPresets[0]));
  const [pad, setPad] = useState(0);
  const [cell, setCell] = useState(0);
  const [view, setView] = useState<"64-cell" | "16-pad">("64-cell");
  // On a narrow window the catalog starts folded so that the matrix keeps readable cells.
  const [sidebarOpen, setSidebarOpen] = useState(() => typeof window === "undefined" || window.innerWidth >= 1200);
  const [status, setStatus] = useState<Status>(null);
  const [scope, setScope] = useState<"layer" | "entire-pad">("layer");
  const [dragFrom, setDragFrom] = useState<number | null>(null);
  const [dragOver, setDragOver] = useState<number | null>(null);
  const statusTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const say = (text: string, kind: "success" | "error" = "success", forMs?: number) => {
    clearTimeout(statusTimer.current);
    setStatus({ kind, text });
    if (forMs) statusTimer.current = setTimeout(() => setStatus(null), forMs);
  };

  // Counts changes of the working preset: a load that finishes after the user already edited
  // must not throw the edit away.
  const workingVersion = useRef(0);
  useEffect(() => {
    workingVersion.current += 1;
  }, [working]);

  const reload = async () => {
    const startedAt = workingVersion.current;
    const loaded = await loadPadPresets(apiBaseUrl);
    setPresets(loaded.presets);
    setActiveId(loaded.activeId);
    if (workingVersion.current !== startedAt) return;
    const chosen = loaded.presets.find((preset) => preset.id === loaded.activeId) ?? loaded.presets[0] ?? builtinPadPresets[0];
    setWorking(clonePreset(chosen));
  };

  useEffect(() => {
    if (isOpen) setSidebarOpen(window.innerWidth >= 1200);
  }, [isOpen]);

  useEffect(() => {
    if (isOpen) void reload();
    // Loads on every opening and whenever the address changes while open.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isOpen, apiBaseUrl]);

  useEffect(() => {
    if (!isOpen) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [isOpen, onClose]);

  useEffect(() => () => clearTimeout(statusTimer.current), []);

  if (!isOpen) return null;

  const slot = working.slots[pad] ?? working.slots[0];
  const layers = slot ? padLayers(slot) : [];
  const layer = layers[cell];
  const P = pad + 1;
  const k = cell + 1;
  const group = slot ? padMuteGroup(slot) : 0;
  const isActiveDefault = working.id === activeId;

  const choosePreset = (preset: PadTopographyPreset) => {
    setWorking(clonePreset(preset));
    setPad(0);
    setCell(0);
    setStatus(null);
  };

  const editLayer = (change: (layer: PadLayerDefinition) => PadLayerDefinition) => setWorking((current) => editCell(current, pad, cell, change));

  const save = async () => {
    try {
      await savePadPreset(apiBaseUrl, working);
      await reload();
      say(`Saved preset "${working.name}" successfully!`, "success", 3000);
    } catch {
      // The browser refused to keep it (quota, private mode): its own text means nothing to a user.
      say("Failed to save preset.", "error");
    }
  };

  const activate = async () => {
    try {
      await activatePadPreset(apiBaseUrl, working.id);
      setActiveId(working.id);
      onPresetActivated?.(working);
      say(`"${working.name}" is now the active default pad layout!`, "success", 3000);
    } catch (error) {
      say(errorMessage(error, "Failed to activate preset."), "error");
    }
  };

  const remove = async () => {
    const confirmed = await requestConfirmation(`Delete the preset "${working.name}"?`, {
      title: "Delete preset",
      confirmLabel: "Delete preset",
      danger: true,
    });
    if (!confirmed) return;
    try {
      await deletePadPreset(apiBaseUrl, working.id);
      await reload();
      say("Preset deleted.", "success", 3000);
    } catch (error) {
      say(errorMessage(error, "Failed to delete preset."), "error");
    }
  };

  const swapWith = (target: number) => {
    if (target === pad || target < 0 || target > 15) return;
    const message = swapMessage(working, pad, target);
    setWorking((current) => swapPads(current, pad, target));
    setPad(target);
    say(message);
  };

  const dropOn = (target: number) => {
    if (dragFrom === null || dragFrom === target) return;
    const message = swapMessage(working, dragFrom, target);
    setWorking((current) => swapPads(current, dragFrom, target));
    setPad(target);
    say(message);
  };

  const assign = (id: string) => {
    if (scope === "entire-pad") {
      setWorking((current) => assignEntirePad(current, pad, id));
      say(`✓ Set entire Pad ${P} (all 4 cells) to ${id}!`);
    } else {
      setWorking((current) => assignToCell(current, pad, cell, id));
      say(`✓ Assigned ${id} to Pad ${P} → Cell L${k}!`);
    }
  };

  const padCell = (padIndex: number) => {
    const padSlot = working.slots[padIndex];
    if (!padSlot) return null;
    const padLayerList = padLayers(padSlot);
    const activeCells = padLayerList.filter((entry) => entry.active);
    const padGroup = padMuteGroup(padSlot);
    const mode = padSlot.play_mode === "velocity" ? "VEL" : padSlot.play_mode === "roundrobin" ? "RR" : padSlot.play_mode === "random" ? "RND" : `${activeCells.length}L`;
    const selected = padIndex === pad;
    const dragProps = {
      draggable: true,
      onDragStart: () => setDragFrom(padIndex),
      onDragOver: (event: React.DragEvent) => {
        event.preventDefault();
        setDragOver(padIndex);
      },
      onDragLeave: () => setDragOver(null),
      onDrop: (event: React.DragEvent) => {
        event.preventDefault();
        dropOn(padIndex);
        setDragFrom(null);
        setDragOver(null);
      },
      onDragEnd: () => {
        setDragFrom(null);
        setDragOver(null);
      },
    };
    const frame = `rounded-lg border p-1.5 ${selected ? "border-[#f2c14e] bg-[#f2c14e]/10" : dragOver === padIndex ? "border-[#69a8f5]" : "border-[#39434a] bg-[#20272b]"}`;
    if (view === "16-pad") {
      return (
        <button
          key={padIndex}
          type="button"
          data-pad={padIndex + 1}
          {...dragProps}
          onClick={() => {
            setPad(padIndex);
            setCell(0);
          }}
          className={`${frame} flex min-w-0 flex-col items-start gap-0.5 text-left text-[#f4f0e7]`}
        >
          <span className="flex w-full items-center gap-1 text-[10px] font-bold">
            {`Pad ${padIndex + 1}`}
            {padGroup > 0 ? <span className="rounded bg-[#e0644f]/25 px-1 text-[9px] text-[#ff9a88]">{`M${padGroup}`}</span> : null}
            <span className="ml-auto text-[9px] text-[#89938c]">{`#${padSlot.gm_note}`}</span>
          </span>
          <span className="w-full truncate text-[10px] text-[#d9d5cc]">{padSlot.role}</span>
          <span className="flex w-full items-center gap-1 text-[9px] text-[#89938c]">
            <i className={`inline-block h-2 w-2 rounded-full ${COLOUR_CLASSES[categoryColourKey(padSlot.category)]}`} />
            <span className="truncate">{padSlot.category}</span>
            <span className="ml-auto">{`${activeCells.length}/4 L`}</span>
          </span>
        </button>
      );
    }
    return (
      <div key={padIndex} data-pad={padIndex + 1} {...dragProps} className={`${frame} flex min-w-0 flex-col gap-1`}>
        <div className="flex items-center gap-1 text-[9px] font-bold text-[#f4f0e7]">
          <span>{`P${padIndex + 1}`}</span>
          <span className="text-[#89938c]">{`#${padSlot.gm_note}`}</span>
          {padGroup > 0 ? (
            <span title={`MPC Choke Group ${padGroup}`} className="rounded bg-[#e0644f]/25 px-1 text-[#ff9a88]">
              {`M${padGroup}`}
            </span>
          ) : null}
          <span className="ml-auto rounded bg-[#39434a] px-1 text-[8px] text-[#d9d5cc]">{mode}</span>
        </div>
        <div className="grid grid-cols-2 gap-1">
          {padLayerList.map((entry, index) => {
            const label = layerShortLabel(entry);
            const title = entry.active
              ? `Pad ${padIndex + 1} · Cell L${index + 1} (${CELL_CORNERS[index]}) · ${entry.role} · ${entry.category}`
              : `Pad ${padIndex + 1} · Cell L${index + 1} (${CELL_CORNERS[index]}) · Empty (Click to assign any instrument)`;
            const chosen = selected && index === cell;
            return (
              <button
                key={index}
                type="button"
                title={title}
                data-cell={`${padIndex + 1}-${index + 1}`}
                onClick={() => {
                  setPad(padIndex);
                  setCell(index);
                }}
                className={`flex min-w-0 items-center gap-1 rounded px-1 py-0.5 text-left text-[9px] ${chosen ? "bg-[#f2c14e]/25 text-[#fff3c4]" : entry.active ? "bg-[#262e33] text-[#d9d5cc]" : "bg-[#1b2024] text-[#5d6a72]"}`}
              >
                <span className="text-[8px] text-[#89938c]">{`L${index + 1}`}</span>
                <i className={`inline-block h-1.5 w-1.5 shrink-0 rounded-full ${entry.active ? COLOUR_CLASSES[categoryColourKey(entry.category)] : "bg-[#39434a]"}`} />
                <span className="truncate">{label}</span>
              </button>
            );
          })}
        </div>
        <button
          type="button"
          onClick={() => setPad(padIndex)}
          className="flex min-w-0 items-center gap-1 bg-transparent p-0 text-left text-[9px] text-[#89938c]"
        >
          <span className="truncate">{activeCells.length > 0 ? activeCells.map(layerShortLabel).join("·") : padSlot.role}</span>
          <span className="ml-auto shrink-0">{`${activeCells.length}/4`}</span>
        </button>
      </div>
    );
  };

  return (
    <div
      className="fixed inset-0 z-[200] flex items-stretch justify-center bg-black/75 p-3"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="preset-studio-title"
        className="flex w-full max-w-[1400px] flex-col overflow-hidden rounded-2xl border border-[#39434a] bg-[#15191c] text-[#f4f0e7] shadow-2xl"
      >
        <header className="flex flex-wrap items-center gap-3 border-b border-[#2b3338] px-4 py-3">
          <div className="min-w-0">
            <h2 id="preset-studio-title" className="m-0 text-[16px] font-extrabold">
              Pad Topography Preset Studio{" "}
              <span className="ml-1 rounded bg-[#f2c14e]/15 px-1.5 py-0.5 align-middle text-[9px] font-bold tracking-wide text-[#f2c14e]">
                64-CELL UNRESTRICTED ARCHITECTURE
              </span>
            </h2>
            <p className="m-0 mt-0.5 text-[10px] text-[#89938c]">
              Each square contains 4 rectangle cells · Assign any instrument to any cell · Zero rules, zero bounds
            </p>
          </div>
          <span className="flex-1" />
          <div className="flex rounded-lg border border-[#39434a] p-0.5" role="group" aria-label="Matrix view">
            {(["64-cell", "16-pad"] as const).map((entry) => (
              <button
                key={entry}
                type="button"
                aria-pressed={view === entry}
                onClick={() => setView(entry)}
                className={`rounded-md px-2 py-1 text-[11px] ${view === entry ? "bg-[#f2c14e] text-[#15191c]" : "bg-transparent text-[#d9d5cc]"}`}
              >
                {entry === "64-cell" ? "64-Cell" : "16-Pad"}
              </button>
            ))}
          </div>
          <button type="button" onClick={onClose} className={chip}>
            Exit to Studio
          </button>
          <button type="button" aria-label="Close" onClick={onClose} className={chip}>
            <X className="h-4 w-4" aria-hidden="true" />
          </button>
        </header>

        <div className="flex flex-wrap items-center gap-2 border-b border-[#2b3338] px-4 py-2 text-[11px]">
          <label className="flex items-center gap-1">
            <span className="text-[#89938c]">Preset:</span>
            <input
              aria-label="Preset name"
              value={working.name}
              onChange={(event) => setWorking((current) => editPresetField(current, "name", event.target.value))}
              className="w-[220px] rounded-md border border-[#39434a] bg-[#20272b] px-2 py-1 text-[12px] text-[#f4f0e7]"
            />
          </label>
          <label className="flex items-center gap-1">
            <span className="text-[#89938c]">Target:</span>
            <select
              aria-label="Target platform"
              value={working.platform}
              onChange={(event) => setWorking((current) => editPresetField(current, "platform", event.target.value))}
              className="rounded-md border border-[#39434a] bg-[#20272b] px-2 py-1 text-[12px] text-[#f4f0e7]"
            >
              {targetPlatforms.map((entry) => (
                <option key={entry.id} value={entry.id}>
                  {entry.label}
                </option>
              ))}
            </select>
          </label>
          <label className="flex min-w-[200px] flex-1 items-center gap-1">
            <span className="text-[#89938c]">Notes:</span>
            <input
              aria-label="Preset notes"
              value={working.description}
              placeholder="e.g. 4-layer MPC drum program with custom sound layering..."
              onChange={(event) => setWorking((current) => editPresetField(current, "description", event.target.value))}
              className="min-w-0 flex-1 rounded-md border border-[#39434a] bg-[#20272b] px-2 py-1 text-[12px] text-[#f4f0e7]"
            />
          </label>
          <span className={`text-[10px] ${working.is_builtin ? "text-[#f2c14e]" : "text-[#76c7a2]"}`} data-testid="studio-preset-kind">
            {working.is_builtin ? "⚡ Built-in Template (Edits auto-fork to Custom)" : "✓ Custom User Layout (Fully Editable)"}
          </span>
        </div>

        <div className="flex flex-wrap items-center gap-2 border-b border-[#2b3338] px-4 py-2">
          <button type="button" onClick={() => void save()} className="primary-action !w-auto !py-1.5 text-[12px]">
            <Save className="h-3.5 w-3.5" aria-hidden="true" /> Save 64-Cell Layout
          </button>
          <button type="button" onClick={() => void activate()} className={chip} disabled={isActiveDefault}>
            <Star className="mr-1 inline h-3.5 w-3.5" aria-hidden="true" />
            {isActiveDefault ? "Active Default Layout" : "Set as Active Default"}
          </button>
          <button
            type="button"
            onClick={() => {
              const copy = duplicatePreset(working);
              setWorking(copy);
              say(`Duplicated as "${copy.name}". Click Save to persist!`);
            }}
            className={chip}
          >
            <Copy className="mr-1 inline h-3.5 w-3.5" aria-hidden="true" />
            Duplicate
          </button>
          {!working.is_builtin ? (
            <button type="button" onClick={() => void remove()} className={`${chip} !text-[#ff9a88]`}>
              <Trash2 className="mr-1 inline h-3.5 w-3.5" aria-hidden="true" />
              Delete
            </button>
          ) : null}
          {status ? (
            <p role="status" className={`m-0 text-[11px] ${status.kind === "error" ? "text-[#ff9a88]" : "text-[#76c7a2]"}`} data-testid="studio-status">
              {status.text}
            </p>
          ) : null}
        </div>

        <div className="flex min-h-0 flex-1 overflow-hidden">
          {sidebarOpen ? (
            <aside className="flex w-[210px] shrink-0 flex-col overflow-y-auto border-r border-[#2b3338] p-3 xl:w-[230px]">
              <div className="flex items-center gap-1">
                <p className="m-0 text-[11px] font-bold">{`Presets (${presets.length})`}</p>
                <span className="flex-1" />
                <button
                  type="button"
                  title="Create new custom layout"
                  aria-label="Create new custom layout"
                  onClick={() => {
                    setWorking(newCustomPreset());
                    setPad(0);
                    setCell(0);
                    say("Created new custom layout. Adjust any square and click Save!");
                  }}
                  className={chip}
                >
                  <Plus className="h-3.5 w-3.5" aria-hidden="true" />
                </button>
                <button type="button" aria-label="Collapse presets" onClick={() => setSidebarOpen(false)} className={chip}>
                  <PanelLeftClose className="h-3.5 w-3.5" aria-hidden="true" />
                </button>
              </div>
              <div className="mt-2 flex flex-wrap gap-1">
                {presetPlatformFilters.map((entry) => (
                  <button
                    key={entry.id}
                    type="button"
                    aria-pressed={filter === entry.id}
                    onClick={() => setFilter(entry.id)}
                    className={`rounded px-1.5 py-0.5 text-[9px] ${filter === entry.id ? "bg-[#f2c14e] text-[#15191c]" : "bg-[#20272b] text-[#aab3b7]"}`}
                  >
                    {entry.label}
                  </button>
                ))}
              </div>
              <div className="mt-2 flex flex-col gap-1.5" data-testid="studio-preset-list">
                {filterPresets(presets, filter).map((preset) => (
                  <button
                    key={`${preset.id}-${preset.is_builtin}`}
                    type="button"
                    onClick={() => choosePreset(preset)}
                    className={`rounded-lg border p-2 text-left ${preset.id === working.id ? "border-[#f2c14e] bg-[#f2c14e]/10" : "border-[#2b3338] bg-[#1b2024]"}`}
                  >
                    <span className="block text-[11px] font-semibold text-[#f4f0e7]">{preset.name}</span>
                    <span className="mt-0.5 flex items-center gap-1">
                      <PlatformBadge platform={preset.platform} />
                      {preset.id === activeId ? <span className="text-[9px] text-[#f2c14e]"> Active Default</span> : null}
                    </span>
                    <span className="mt-0.5 block text-[9px] leading-snug text-[#89938c]">{preset.description}</span>
                  </button>
                ))}
              </div>
            </aside>
          ) : (
            <button
              type="button"
              onClick={() => setSidebarOpen(true)}
              className="flex w-[34px] shrink-0 flex-col items-center gap-2 border-0 border-r border-[#2b3338] bg-transparent pt-3 text-[10px] text-[#aab3b7]"
            >
              <PanelLeftOpen className="h-4 w-4" aria-hidden="true" />
              <span className="[writing-mode:vertical-rl]">Presets Catalog</span>
            </button>
          )}

          <main className="min-w-0 flex-1 overflow-y-auto p-3">
            <div className="flex flex-wrap items-center gap-2">
              <span className="text-[10px] font-bold text-[#89938c]">Proximity Macros:</span>
              <button
                type="button"
                className={chip}
                onClick={() => {
                  setWorking((current) => macro808NextToKick(current));
                  setPad(1);
                  say("⚡ Proximity Set: Pad 1 Kick & Pad 2 808 Sub-Bass side-by-side!");
                }}
              >
                ⚡ 808 Next to Kick (P1 Kick + P2 808)
              </button>
              <button
                type="button"
                className={chip}
                onClick={() => {
                  setWorking((current) => macroClusterHats(current));
                  setPad(4);
                  say("⚡ Clustered Closed Hat (P5), Open Hat (P6), Shaker (P7), and Conga (P8) in Row 2!");
                }}
              >
                ⚡ Cluster Hats &amp; Shakers (P5-P8)
              </button>
              <button
                type="button"
                className={chip}
                onClick={() => {
                  setWorking((current) => macroClassicMpc(current));
                  setPad(0);
                  say("⚡ Classic MPC 4-Pad Anchor: P1 Kick, P2 Snare, P3 Clap, P4 808!");
                }}
              >
                Classic MPC (P1-P4)
              </button>
            </div>
            <div className="mt-3 flex flex-wrap items-baseline gap-2">
              <h3 className="m-0 text-[13px] font-bold">16-Pad Topography Matrix</h3>
              <span className="text-[10px] text-[#89938c]">Drag &amp; Drop pads to swap · Click any rectangle to edit</span>
              <span className="ml-auto text-[10px] text-[#aab3b7]">
                {view === "64-cell" ? "64 Quadrant Cells (4 Rectangles Per Pad)" : "16-Pad Standard"}
              </span>
            </div>
            <div className="mt-2 grid grid-cols-4 gap-2" data-testid="studio-matrix">
              {HARDWARE_PAD_ORDER.map((index) => padCell(index))}
            </div>
          </main>

          <aside className="w-[300px] shrink-0 overflow-y-auto border-l border-[#2b3338] p-3 text-[11px] xl:w-[330px]">
            <div className="rounded-lg border border-[#2b3338] bg-[#1b2024] p-2">
              <p className="m-0 flex items-center gap-1 font-bold">
                Quick Instruments <span className="rounded bg-[#76c7a2]/20 px-1 text-[9px] text-[#76c7a2]">NO BOUNDS</span>
              </p>
              <p className="m-0 mt-1 text-[10px] text-[#89938c]">
                {"Target: "}
                <span className="text-[#f2c14e]">{`P${P} → Cell L${k} (${CELL_CORNER_NAMES[cell]})`}</span>
              </p>
              <div className="mt-1.5 flex gap-1">
                <button type="button" aria-pressed={scope === "layer"} onClick={() => setScope("layer")} className={`${chip} ${scope === "layer" ? "!border-[#f2c14e]" : ""}`}>
                  {`Cell L${k}`}
                </button>
                <button
                  type="button"
                  aria-pressed={scope === "entire-pad"}
                  onClick={() => setScope("entire-pad")}
                  className={`${chip} ${scope === "entire-pad" ? "!border-[#f2c14e]" : ""}`}
                >
                  {`All 4 in P${P}`}
                </button>
              </div>
              <div className="mt-1.5 flex flex-wrap gap-1">
                {instrumentPalette.map((entry) => (
                  <button key={entry.id} type="button" title={entry.label} onClick={() => assign(entry.id)} className={chip}>
                    {entry.label.split(" ")[0]}
                  </button>
                ))}
              </div>
            </div>

            {slot && layer ? (
              <div className="mt-2 rounded-lg border border-[#2b3338] bg-[#1b2024] p-2">
                <p className="m-0 flex items-center gap-2 font-bold">
                  {`Pad ${P} · Cell L${k}`}
                  <span className="text-[10px] font-normal text-[#89938c]">{`MIDI #${slot.gm_note}`}</span>
                </p>
                <p className="m-0 mt-0.5 text-[9px] text-[#89938c]">MPC OS 3.10 Architecture: 4 independent layers per pad, zero restrictions.</p>
                <p className="m-0 mt-2 text-[10px] font-bold text-[#d9d5cc]">{`Rectangle Cell L${k} Studio`}</p>
                <p className="m-0 mt-1 text-[10px] text-[#89938c]">{`1-Click Assign to Rectangle L${k}:`}</p>
                <div className="mt-1 flex flex-wrap gap-1">
                  {cellAssignButtons.map((entry) => (
                    <button
                      key={entry.id}
                      type="button"
                      onClick={() => {
                        setWorking((current) => assignToCell(current, pad, cell, entry.id));
                        say(`✓ Assigned ${entry.id} to Pad ${P} → Cell L${k}!`);
                      }}
                      className={chip}
                    >
                      {entry.label}
                    </button>
                  ))}
                </div>
                <label className="mt-2 block">
                  <span className="text-[10px] text-[#89938c]">Rectangle Role / Name:</span>
                  <input
                    value={layer.role}
                    onChange={(event) => editLayer((current) => ({ ...current, role: event.target.value }))}
                    className="mt-0.5 w-full rounded-md border border-[#39434a] bg-[#20272b] px-2 py-1 text-[11px] text-[#f4f0e7]"
                  />
                </label>
                <label className="mt-1.5 block">
                  <span className="text-[10px] text-[#89938c]">Sample Match Keywords:</span>
                  <input
                    value={layer.keyword_hint ?? ""}
                    placeholder="e.g. 808, sub, shaker, vocal..."
                    onChange={(event) => editLayer((current) => ({ ...current, keyword_hint: event.target.value }))}
                    className="mt-0.5 w-full rounded-md border border-[#39434a] bg-[#20272b] px-2 py-1 text-[11px] text-[#f4f0e7]"
                  />
                </label>
                <div className="mt-1.5 flex gap-1">
                  <button type="button" onClick={() => editLayer((current) => ({ ...current, active: !current.active }))} className={chip}>
                    {layer.active ? "● Active Cell" : "○ Muted Cell"}
                  </button>
                  <button
                    type="button"
                    onClick={() => {
                      setWorking((current) => clearCell(current, pad, cell));
                      say(`Cleared Pad ${P} Cell L${k} to Empty.`);
                    }}
                    className={chip}
                  >
                    Clear to Empty
                  </button>
                </div>
                <p className="m-0 mt-2 text-[10px] text-[#d9d5cc]" data-testid="velocity-range">{`Velocity Range: ${layer.vel_start}–${layer.vel_end}`}</p>
                <div className="mt-1 flex gap-1">
                  {(
                    [
                      ["0-127", 0, 127],
                      ["Soft", 0, 63],
                      ["Hard", 64, 127],
                    ] as const
                  ).map(([label, start, end]) => (
                    <button key={label} type="button" onClick={() => editLayer((current) => ({ ...current, vel_start: start, vel_end: end }))} className={chip}>
                      {label}
                    </button>
                  ))}
                </div>
                <input
                  type="range"
                  min={0}
                  max={127}
                  aria-label="Velocity start"
                  value={layer.vel_start}
                  onChange={(event) => editLayer((current) => setVelocityStart(current, Number(event.target.value)))}
                  className="mt-1 w-full"
                />
                <input
                  type="range"
                  min={0}
                  max={127}
                  aria-label="Velocity end"
                  value={layer.vel_end}
                  onChange={(event) => editLayer((current) => setVelocityEnd(current, Number(event.target.value)))}
                  className="w-full"
                />
              </div>
            ) : null}

            {slot ? (
              <div className="mt-2 rounded-lg border border-[#2b3338] bg-[#1b2024] p-2">
                <p className="m-0 font-bold">{`Pad ${P} Hardware Trigger Mode:`}</p>
                <div className="mt-1 grid grid-cols-2 gap-1">
                  {triggerModes.map((mode) => {
                    const current = (slot.play_mode || "simultaneous") === mode.id;
                    return (
                      <button
                        key={mode.id}
                        type="button"
                        title={mode.description}
                        aria-pressed={current}
                        onClick={() => setWorking((preset) => setSlotField(preset, pad, "play_mode", mode.id))}
                        className={`${chip} ${current ? "!border-[#f2c14e] !text-[#f2c14e]" : ""}`}
                      >
                        {mode.label}
                      </button>
                    );
                  })}
                </div>
                <p className="m-0 mt-2 font-bold">
                  {" MPC Choke Group"} <span className="font-normal text-[#89938c]">{group > 0 ? `Group ${group}` : "Off (Poly)"}</span>
                </p>
                <div className="mt-1 flex flex-wrap gap-1">
                  {chokeGroups.map((entry) => (
                    <button
                      key={entry.id}
                      type="button"
                      title={entry.description}
                      aria-pressed={group === entry.id}
                      onClick={() => {
                        setWorking((preset) => setSlotField(preset, pad, "mute_group", entry.id));
                        say(chokeGroupMessage(P, entry.id));
                      }}
                      className={`${chip} ${group === entry.id ? "!border-[#f2c14e] !text-[#f2c14e]" : ""}`}
                    >
                      {entry.label}
                    </button>
                  ))}
                </div>
                <div className="mt-2 flex flex-col gap-1">
                  <button
                    type="button"
                    onClick={() => {
                      setWorking((preset) => autoRoundRobin(preset, pad));
                      say(`⚡ Configured Pad ${P} with 4-Layer Round-Robin Cycle for Standalone MPC Live 3!`);
                    }}
                    className={chip}
                  >
                    <Zap className="mr-1 inline h-3 w-3" aria-hidden="true" />
                    ⚡ Auto Round-Robin 4-Layer <span className="rounded bg-[#39434a] px-1 text-[9px]">Cycle</span>
                  </button>
                  <button
                    type="button"
                    onClick={() => {
                      setWorking((preset) => autoSplitVelocities(preset, pad));
                      say(`Auto-split velocities (0-31, 32-63, 64-95, 96-127) on Pad ${P}!`, "success", 3000);
                    }}
                    className={chip}
                  >
                    ⚡ Auto-Split 4 Velocities <span className="rounded bg-[#39434a] px-1 text-[9px]">0-127</span>
                  </button>
                </div>
              </div>
            ) : null}

            <div className="mt-2 rounded-lg border border-[#2b3338] bg-[#1b2024] p-2">
              <p className="m-0 flex items-center gap-1 font-bold">
                <ArrowLeftRight className="h-3.5 w-3.5" aria-hidden="true" /> 1-Click Swap
              </p>
              <p className="m-0 mt-1 text-[10px] text-[#89938c]">{`Swap all sounds and settings on Pad ${P} with another pad:`}</p>
              <label className="mt-1 block">
                <span className="sr-only">{`Swap Entire Pad ${P}`}</span>
                <select
                  aria-label={`Swap Entire Pad ${P}`}
                  value=""
                  onChange={(event) => {
                    if (event.target.value !== "") swapWith(Number(event.target.value));
                  }}
                  className="w-full rounded-md border border-[#39434a] bg-[#20272b] px-2 py-1 text-[11px] text-[#f4f0e7]"
                >
                  <option value="">{`Swap Entire Pad ${P}`}</option>
                  {working.slots.map((other, index) =>
                    index === pad ? null : (
                      <option key={index} value={index}>
                        {`P${index + 1} (${other.category})`}
                      </option>
                    ),
                  )}
                </select>
              </label>
            </div>

            <button
              type="button"
              onClick={() => {
                onClose();
                onBrowseLibrary?.();
              }}
              className="primary-action mt-3 w-full"
            >
              {onBrowseLibrary ? <Library className="h-4 w-4" aria-hidden="true" /> : null}
              {`Done · Exit to ${onBrowseLibrary ? "Library" : "Studio"}`}
            </button>
            {onBrowseLibrary ? (
              <button
                type="button"
                onClick={() => {
                  onClose();
                  onBrowseLibrary();
                }}
                className={`${chip} mt-2 w-full`}
              >
                Browse Library
              </button>
            ) : null}
          </aside>
        </div>
      </div>
    </div>
  );
}
