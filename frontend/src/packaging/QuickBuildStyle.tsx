import { useState } from "react";
import { Disc3, Layers, Loader2, Scissors, Sparkles } from "lucide-react";
import type { CurationMode } from "./quickBuildRules";
import type { KitSetup } from "./quickBuildState";
import { CARD, Heading, PRIMARY } from "./quickBuildUi";
import { BUTTON, FIELD } from "./ui";
import type { QuickBuild } from "./useQuickBuild";

const CURATION_CARDS: readonly { mode: CurationMode; title: string; text: string }[] = [
  { mode: "short_one_shots", title: "⚡ Short One-Shots (~2.0s)", text: "Crisp ~2s one-shots only. Blocks loops & auto-trims long tails." },
  { mode: "extended_samples", title: "🎵 Extended Samples (≤8.0s)", text: "Allows longer vocal chops, chord swells & sustained 808s." },
  { mode: "loops_and_truncate", title: "✂️ Loops & Auto-Truncate (~2.0s)", text: "Selects loops/stems & chops them at the first transient to ~2s." },
];

// Step 1: a genre from the engine's catalog, its kick style, the kit's layout, name, polish and
// curation, then a built kit (or one chopped from a loop).
export function QuickBuildStyle({ quick }: { quick: QuickBuild }) {
  const { state, dispatch, genre, kickStyle, loadGenres } = quick;
  const { genres, genresLoading, kitMode, kitName, polish, curationMode, building, chopping } = state;
  const [chopDragging, setChopDragging] = useState(false);
  const setup = (change: Partial<KitSetup>) => dispatch({ type: "setup", change });

  return (
    <div className="flex flex-col gap-4" data-testid="quick-step-style">
      <section className={CARD}>
        <div className="flex flex-wrap items-center gap-2">
          <Heading>
            <Disc3 className="h-4 w-4 text-[#ed7b79]" aria-hidden="true" />
            {" 1. Choose a style"}
          </Heading>
          <span className="text-[11px] text-[#89938c]">{`${genres.length} styles`}</span>
        </div>
        {genresLoading && genres.length === 0 ? (
          <p className="m-0 mt-3 flex items-center gap-2 text-[12px] text-[#aab3b7]">
            <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" />
            {" Loading Genre Catalogs..."}
          </p>
        ) : genres.length === 0 ? (
          <p className="m-0 mt-3 text-[12px] text-[#e0a080]">
            {"The style catalog is unavailable. Check that the desktop engine is running. "}
            <button type="button" className={BUTTON} onClick={loadGenres}>
              Try again
            </button>
          </p>
        ) : (
          <div className="mt-3 grid grid-cols-[repeat(auto-fill,minmax(200px,1fr))] gap-2" data-testid="genre-cards">
            {genres.map((entry) => {
              const chosen = entry.id === genre?.id;
              return (
                <button
                  key={entry.id}
                  type="button"
                  aria-pressed={chosen}
                  onClick={() => dispatch({ type: "genreChosen", genre: entry })}
                  className={`flex min-w-0 flex-col gap-1 rounded-lg border p-3 text-left ${chosen ? "border-[#ed7b79] bg-[#ed7b79]/10" : "border-[#39434a] bg-[#20272b]"}`}
                >
                  <span className="flex w-full items-center justify-between gap-2">
                    <span className="text-[10px] font-extrabold tracking-wider" style={{ color: entry.color_theme?.[0] }}>
                      {entry.badge}
                    </span>
                    <span className="text-[10px] text-[#89938c]">{`${entry.default_bpm ?? ""} BPM`}</span>
                  </span>
                  <strong className="text-[13px] text-[#f4f0e7]">{entry.name}</strong>
                  <span className="text-[10px] leading-snug text-[#aab3b7]">{entry.description}</span>
                  <span className="text-[10px] text-[#89938c]">{`${entry.kick_styles?.length ?? 0} Kick Styles`}</span>
                </button>
              );
            })}
          </div>
        )}
      </section>

      {genre ? (
        <section className={CARD}>
          <Heading>{`2. Pick your kick for ${genre.name}`}</Heading>
          <p className="m-0 mt-1 text-[11px] text-[#89938c]">Choose how the low end should feel. Fine-tune the sound after you listen.</p>
          <div className="mt-3 grid grid-cols-[repeat(auto-fill,minmax(220px,1fr))] gap-2" data-testid="kick-cards">
            {(genre.kick_styles ?? []).map((style) => {
              const chosen = style.id === kickStyle?.id;
              return (
                <button
                  key={style.id}
                  type="button"
                  aria-pressed={chosen}
                  onClick={() => dispatch({ type: "kickStyleChosen", id: style.id })}
                  className={`flex min-w-0 flex-col gap-1 rounded-lg border p-3 text-left ${chosen ? "border-[#ed7b79] bg-[#ed7b79]/10" : "border-[#39434a] bg-[#20272b]"}`}
                >
                  <span className="flex w-full items-center justify-between gap-2">
                    <strong className="text-[12px] text-[#f4f0e7]">{style.name}</strong>
                    <span className="shrink-0 text-[10px] text-[#69a8f5]">{`${style.sub_freq_hz ?? ""}Hz Sub`}</span>
                  </span>
                  <span className="text-[10px] leading-snug text-[#aab3b7]">{style.description}</span>
                  <span className="flex flex-wrap gap-2 text-[9px] text-[#89938c]">
                    <span>{`Att: +${style.attack_boost_db ?? 0}dB`}</span>
                    <span>{`Mud: ${style.mud_cut_hz ?? 0}Hz`}</span>
                    <span>{style.saturation_mode}</span>
                  </span>
                </button>
              );
            })}
          </div>
        </section>
      ) : null}

      <section className={CARD}>
        <Heading>3. Kit setup</Heading>
        <div className="mt-3 grid grid-cols-1 gap-4 lg:grid-cols-2">
          <div className="flex min-w-0 flex-col gap-2">
            <span className="text-[11px] font-semibold text-[#d9d5cc]">Pad Layout Mode</span>
            <div className="flex flex-wrap gap-2">
              {(
                [
                  ["standard", "16 Pads (Standard)"],
                  ["mpce_64", "64 Zones (4 / Pad)"],
                ] as const
              ).map(([mode, label]) => (
                <button
                  key={mode}
                  type="button"
                  aria-pressed={kitMode === mode}
                  onClick={() => setup({ kitMode: mode })}
                  className={`rounded-md border px-3 py-1.5 text-[11px] font-semibold ${kitMode === mode ? "border-[#ed7b79] bg-[#ed7b79]/15 text-[#f4f0e7]" : "border-[#39434a] bg-transparent text-[#aab3b7]"}`}
                >
                  {label}
                </button>
              ))}
            </div>
            <p className="m-0 text-[10px] text-[#89938c]">
              {kitMode === "mpce_64"
                ? "Uses stepped velocity shaper 10 to put 4 distinct sounds on every physical pad."
                : "Classic 16-pad drum program layout with 1-to-1 pad mapping."}
            </p>
            <label className="mt-2 flex flex-col gap-1 text-[11px] font-semibold text-[#d9d5cc]">
              Kit / Expansion Name (Optional)
              <input
                type="text"
                className={FIELD}
                placeholder={`e.g. ${genre?.badge ?? ""}_Gold_Edition`}
                value={kitName}
                onChange={(event) => setup({ kitName: event.target.value })}
              />
            </label>
            <p className="m-0 text-[10px] text-[#89938c]">Leave blank to auto-generate based on genre and kick style.</p>
            <label className="mt-2 flex items-start gap-2">
              <input type="checkbox" className="mt-0.5" checked={polish} onChange={(event) => setup({ polish: event.target.checked })} />
              <span>
                <span className="block text-[12px] font-semibold text-[#f4f0e7]">Polish the drums</span>
                <span className="block text-[10px] leading-snug text-[#89938c]">
                  Surgical EQ, resonance notch, transient punch, and headroom staging (-10dB kick anchor).
                </span>
              </span>
            </label>
          </div>
          <div className="flex min-w-0 flex-col gap-2">
            <span className="flex flex-wrap items-center gap-2 text-[11px] font-semibold text-[#d9d5cc]">
              Agent Sample Curation &amp; Length Mode
              <span className="rounded border border-[#69a8f5]/50 px-1.5 py-0.5 text-[9px] text-[#69a8f5]">Pre-Pad Anti-Clash &amp; Auto-Truncation</span>
            </span>
            {CURATION_CARDS.map((card) => (
              <button
                key={card.mode}
                type="button"
                aria-pressed={curationMode === card.mode}
                onClick={() => setup({ curationMode: card.mode })}
                className={`flex flex-col gap-0.5 rounded-lg border p-2.5 text-left ${curationMode === card.mode ? "border-[#f2c14e] bg-[#f2c14e]/10" : "border-[#39434a] bg-[#20272b]"}`}
              >
                <strong className="text-[12px] text-[#f4f0e7]">{card.title}</strong>
                <span className="text-[10px] leading-snug text-[#aab3b7]">{card.text}</span>
              </button>
            ))}
          </div>
        </div>
        <div className="mt-4 flex flex-wrap items-center gap-2">
          <button
            type="button"
            className={`${BUTTON} ${chopDragging ? "!border-[#76c7a2] !bg-[#132a1f]" : ""}`}
            disabled={building || chopping}
            onClick={() => void quick.chopFromDialog()}
            onDragOver={(event) => {
              event.preventDefault();
              setChopDragging(true);
            }}
            onDragLeave={() => setChopDragging(false)}
            onDrop={(event) => {
              setChopDragging(false);
              void quick.chopDropped(event);
            }}
          >
            <Scissors className="h-3.5 w-3.5" aria-hidden="true" />
            {chopping ? "Slicing Loop to 16 Pads..." : chopDragging ? "Drop Breakbeat Loop Here to Chop" : "Chop a Breakbeat Loop (or Drop Here)"}
          </button>
          <button type="button" className={BUTTON} onClick={() => dispatch({ type: "dialog", dialog: "slicer", open: true })}>
            <Layers className="h-3.5 w-3.5" aria-hidden="true" /> Extract Transient from Loop
          </button>
          <button type="button" className={`${PRIMARY} ml-auto`} disabled={!genre || building || chopping} onClick={() => void quick.buildKit()}>
            {building ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" /> : <Sparkles className="h-4 w-4" aria-hidden="true" />}
            {building ? "Building your kit…" : "Build my kit ➔"}
          </button>
        </div>
        {building ? (
          <p className="m-0 mt-2 text-right text-[11px] text-[#a9c8ee]" role="status">
            Applying precision resonance notches &amp; transient punch...
          </p>
        ) : null}
      </section>
    </div>
  );
}
