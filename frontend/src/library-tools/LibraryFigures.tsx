import { AlertCircle, Check } from "lucide-react";
import type { LibraryStats, RecentKit } from "./libraryApi";
import { categoryTint, formatCount, formatDate } from "./libraryRules";
import { CARD } from "./libraryUi";
import type { Banner } from "./soundLibraryState";

export function LibraryBanner({ banner }: { banner: Banner }) {
  return (
    <div
      role="status"
      data-testid="library-banner"
      data-kind={banner.kind}
      className={`flex items-center gap-2 rounded-lg border px-3 py-2 text-[13px] ${
        banner.kind === "ok" ? "border-green-500/40 bg-green-500/10 text-green-300" : "border-red-500/40 bg-red-500/10 text-red-300"
      }`}
    >
      {banner.kind === "ok" ? <Check size={16} /> : <AlertCircle size={16} />}
      <span className="min-w-0 break-words">{banner.text}</span>
    </div>
  );
}

// Shown while a folder is added, the library rescanned or the folder picker open.
export function LibraryBusy({ heading }: { heading: string }) {
  return (
    <section className={`${CARD} border-[#e6a176]/40`} data-testid="library-busy">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <h3 className="m-0 min-w-0 break-all text-[13px] font-bold tracking-wide text-[#e6a176]">{heading}</h3>
        <span className="rounded bg-[#e6a176]/20 px-2 py-0.5 text-[10px] font-bold text-[#e6a176]">DSP SCANNING</span>
      </div>
      <p className="m-0 mt-1 text-[12px] text-[#aab3b7]">
        Analyzing waveforms, transient attacks, fundamental pitches, and instrument classifications...
      </p>
      <div className="mt-2 h-1.5 overflow-hidden rounded bg-white/10">
        <div className="h-full w-1/3 animate-pulse rounded bg-[#e6a176]" />
      </div>
      <div className="mt-1 flex justify-between text-[10px] text-[#89938c]">
        <span>Recursively indexing audio files</span>
        <span>Storing acoustic fingerprints in SQLite</span>
      </div>
    </section>
  );
}

export function LibraryTiles({ stats }: { stats: LibraryStats | null }) {
  return (
    <div className="grid grid-cols-2 gap-3 lg:grid-cols-4" data-testid="library-tiles">
      {(
        [
          ["Total Sounds", stats?.total_sounds],
          ["Fresh (unused)", stats?.fresh_count],
          ["Recently Used", stats?.recently_used_count],
          ["Kits Generated", stats?.kits_generated],
        ] as const
      ).map(([label, value]) => (
        <div key={label} className={CARD} data-tile={label}>
          <div className="text-[11px] uppercase tracking-wide text-[#89938c]">{label}</div>
          <div className="mt-1 text-[24px] font-bold" data-testid="tile-value">
            {formatCount(value)}
          </div>
        </div>
      ))}
    </div>
  );
}

// The share of the library the kit generator may still pick from, in whole per cent.
export function FreshPool({ fresh }: { fresh: number }) {
  return (
    <section className={CARD} data-testid="fresh-pool">
      <div className="flex items-center justify-between gap-2 text-[12px]">
        <span className="font-semibold">Fresh pool available to LLM</span>
        <span className="font-bold text-green-300">{`${fresh}% fresh`}</span>
      </div>
      <div className="mt-2 h-2 overflow-hidden rounded bg-white/10">
        <div className="h-full rounded bg-green-400" style={{ width: `${fresh}%` }} />
      </div>
      <p className="m-0 mt-2 text-[11px] text-[#aab3b7]">
        Sounds used in the last 3 kits are excluded from the LLM pool — keeping every generation fresh.
        {fresh < 30 ? " Clear history to reset the pool." : ""}
      </p>
    </section>
  );
}

export function CategoryBreakdown({ categories }: { categories: [string, number][] }) {
  return (
    <section className={CARD} data-testid="category-breakdown">
      <h3 className="m-0 text-[13px] font-bold">Category Breakdown</h3>
      <div className="mt-2 flex flex-wrap gap-2">
        {categories.map(([name, count]) => (
          <span key={name} data-category={name} className={`rounded-full border px-2.5 py-0.5 text-[11px] ${categoryTint(name)}`}>
            {name} <strong>{formatCount(count)}</strong>
          </span>
        ))}
      </div>
    </section>
  );
}

export function RecentKits({ kits }: { kits: RecentKit[] }) {
  return (
    <section className={CARD} data-testid="recent-kits">
      <h3 className="m-0 text-[14px] font-bold">Recent Kits</h3>
      <ol className="m-0 mt-2 flex list-none flex-col gap-1 p-0 text-[12px]">
        {kits.map((kit, index) => (
          <li key={`${index}:${kit.kit_name}`} className="flex flex-wrap items-center gap-2">
            <span className="text-[#89938c]">{index + 1}</span>
            <span className="font-semibold">{kit.kit_name}</span>
            {kit.vibe ? <span className="text-[#aab3b7]">{`"${kit.vibe}"`}</span> : null}
            <span className="ml-auto text-[#89938c]">{formatDate(kit.created_at)}</span>
          </li>
        ))}
      </ol>
    </section>
  );
}
