import { Trash2 } from "lucide-react";
import type { RecatalogRecord } from "./libraryRules";
import { BUTTON, CARD, PRIMARY_BUTTON } from "./libraryUi";

// The re-catalog job: start or stop it, and its progress while it runs and after.
export function RecatalogCard({ recatalog, onStart, onStop }: { recatalog: RecatalogRecord | null; onStart: () => void; onStop: () => void }) {
  return (
    <section className={CARD} data-testid="recatalog-card">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <h3 className="m-0 text-[14px] font-bold">Neural Acoustic Classifier &amp; Deep Re-Catalog</h3>
        <span className="rounded bg-purple-500/20 px-2 py-0.5 text-[10px] font-bold text-purple-300">NEURAL DSP</span>
      </div>
      <p className="m-0 mt-2 text-[12px] leading-relaxed text-[#aab3b7]">
        Unleash multi-band spectral decomposition across your sample crate. Never let mystery files (
        <span className="font-mono text-cyan-300">01.wav</span>, <span className="font-mono text-cyan-300">stem_take3.wav</span>,{" "}
        <span className="font-mono text-cyan-300">slice_04.wav</span>) languish as generic percussion. Our zero-latency acoustic AI
        listens to every waveform&apos;s physical sonic DNA—measuring sub-bass energy weight (&lt;120Hz), spectral centroid brightness,
        zero-crossing noise density, attack kurtosis, and transient crest factor. Instantly reclassifies and tags your entire library
        into precision-calibrated Kicks, 808s, Snares, Claps, Hi-Hats, Loops, and Textures with studio-grade taxonomy.
      </p>
      <div className="mt-3">
        {recatalog?.running ? (
          <button type="button" className={BUTTON} onClick={onStop}>
            Stop
          </button>
        ) : (
          <button type="button" className={PRIMARY_BUTTON} onClick={onStart}>
            Start Neural Re-Catalog
          </button>
        )}
      </div>
      {recatalog && (recatalog.running || recatalog.processed > 0) ? (
        <div className="mt-3 text-[12px]" data-testid="recatalog-progress">
          <div className="font-semibold">
            {recatalog.running ? "Listening & reclassifying waveform acoustics…" : recatalog.cancelled ? "Stopped" : "Neural Re-Catalog Complete"}
          </div>
          <div className="text-[#aab3b7]">
            {`${recatalog.processed} / ${recatalog.total} analyzed ·`} {`${recatalog.reclassified} reclassified`}
            {recatalog.skipped_missing > 0 ? ` · ${recatalog.skipped_missing} missing` : ""}
          </div>
          <div className="mt-1 h-1.5 overflow-hidden rounded bg-white/10">
            <div
              className="h-full rounded bg-purple-400"
              style={{ width: `${recatalog.total > 0 ? Math.round((recatalog.processed / recatalog.total) * 100) : 0}%` }}
            />
          </div>
          {recatalog.error ? <div className="mt-1 text-red-300">{`Job error: ${recatalog.error}`}</div> : null}
        </div>
      ) : null}
    </section>
  );
}

export function SlicerCard({ onOpen }: { onOpen: () => void }) {
  return (
    <section className={CARD} data-testid="slicer-card">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <h3 className="m-0 text-[14px] font-bold">Transient Surgical Slicer &amp; Zero-Phase Pitch Lock</h3>
        <span className="rounded bg-cyan-500/20 px-2 py-0.5 text-[10px] font-bold text-cyan-300">SURGICAL TRANSIENTS</span>
      </div>
      <p className="m-0 mt-2 text-[12px] leading-relaxed text-[#aab3b7]">
        Dissect drum loops, vintage vinyl breaks, and raw one-shots with sub-millisecond onset detection. Surgically single-out the
        hardest-hitting transient kick, whip-cracking snare, or sizzle hat with zero phase pre-ringing. Our harmonic engine instantly
        extracts fundamental pitch (f₀ autocorrelation), locks it to your project root key with zero artifacts, and flash-maps the tuned
        hit straight to any MPC pad (1-16) ready for finger-drumming dominance.
      </p>
      <button type="button" className={`${PRIMARY_BUTTON} mt-3`} onClick={onOpen}>
        Launch Transient Slicer &amp; Auto-Tuner
      </button>
    </section>
  );
}

export function DuplicatesCard({ onOpen }: { onOpen: () => void }) {
  return (
    <section className={CARD} data-testid="duplicates-card">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <h3 className="m-0 text-[14px] font-bold">Acoustic Twin Neutralizer &amp; Sonic Re-Viber</h3>
        <span className="rounded bg-pink-500/20 px-2 py-0.5 text-[10px] font-bold text-pink-300">7D FINGERPRINT</span>
      </div>
      <p className="m-0 mt-2 text-[12px] leading-relaxed text-[#aab3b7]">
        Hunt down byte-for-byte clones and acoustic twin samples hiding across your drives using 7-dimensional perceptual spectral
        fingerprinting. Instead of wasting drive space with redundant hits, morph identical twins into fresh sonic flavors: bake them
        through Vintage 12-Bit grit, saturate with cassette tape warmth, pitch-drop for heavy sub rumble, or sculpt resonant punch so no
        two samples in your vault ever sound alike.
      </p>
      <button type="button" className={`${PRIMARY_BUTTON} mt-3`} onClick={onOpen}>
        Scan Duplicates &amp; Re-Vibe
      </button>
    </section>
  );
}

export function ResetCard({ onClearHistory, onWipe }: { onClearHistory: () => void; onWipe: () => void }) {
  return (
    <section className={CARD} data-testid="reset-card">
      <h3 className="m-0 text-[14px] font-bold">Reset &amp; Clear</h3>
      <p className="m-0 mt-1 text-[12px] leading-relaxed text-[#aab3b7]">
        <strong>Clear Usage History:</strong> Makes every sound &quot;fresh&quot; again for the LLM, so recently used sounds can be picked
        in new kits.
        <br />
        <strong>Wipe Entire Library:</strong> Completely deletes the database and classifications. Use this if you want to rescan
        everything from scratch.
      </p>
      <div className="mt-3 flex flex-wrap gap-2">
        <button type="button" className={BUTTON} onClick={onClearHistory}>
          Clear Usage History
        </button>
        <button type="button" className={`${BUTTON} border-red-500/40 text-red-300`} onClick={onWipe}>
          <Trash2 size={14} /> Wipe Entire Library
        </button>
      </div>
    </section>
  );
}
