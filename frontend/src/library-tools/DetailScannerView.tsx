import { useEffect, useMemo, useRef, useState } from "react";
import { FolderOpen, Loader2, Play, ScanSearch } from "lucide-react";
import { errorText } from "../frame/notices";
import type { SampleInfo } from "../frame/types";
import { libraryApi, type AudioDetail } from "./libraryApi";
import {
  BAND_COLOURS,
  attackCaption,
  candidateCategory,
  companionMatches,
  decayCaption,
  punchIndex,
  quickPick,
  textureProfile,
  type MatchFilter,
  type MatchRecord,
} from "./scannerRules";

const card = "rounded-xl border border-white/10 bg-[#1b1612] p-4";
const button =
  "inline-flex items-center gap-1.5 rounded-md border border-white/15 bg-white/5 px-2.5 py-1.5 text-[11px] font-semibold text-[#f4f0e7] hover:bg-white/10 disabled:cursor-not-allowed disabled:opacity-50";
const primaryButton =
  "inline-flex items-center gap-1.5 rounded-md bg-[#e6a176] px-3 py-1.5 text-[12px] font-bold text-[#18130f] hover:bg-[#f0b48c] disabled:cursor-not-allowed disabled:opacity-50";

// The scanner's own scrollbar look, placed after the frame's rule for the same class.
const SCROLLBAR_STYLE = `
.custom-scrollbar::-webkit-scrollbar { width: 6px; }
.custom-scrollbar::-webkit-scrollbar-track { background: rgba(0, 0, 0, 0.2); border-radius: 10px; }
.custom-scrollbar::-webkit-scrollbar-thumb { background: rgba(255, 255, 255, 0.1); border-radius: 10px; }
.custom-scrollbar::-webkit-scrollbar-thumb:hover { background: rgba(255, 255, 255, 0.2); }
`;

const FILTERS: [MatchFilter, string][] = [
  ["all", "All Top Matches"],
  ["snare", "Snares / Claps"],
  ["bass", "808s / Subs"],
  ["hihat", "Hi-Hats"],
  ["perc", "Percussion"],
];

const TIER_BADGE: Record<string, string> = {
  S: "bg-emerald-500/20 text-emerald-300",
  A: "bg-cyan-500/20 text-cyan-300",
  B: "bg-yellow-500/20 text-yellow-300",
  C: "bg-yellow-500/20 text-yellow-300",
};
const TIER_ROW: Record<string, string> = { S: "border-emerald-500/30 bg-emerald-500/5", A: "border-cyan-500/30 bg-cyan-500/5" };

function Tile({ label, value, caption, highlight = false }: { label: string; value: string; caption?: string; highlight?: boolean }) {
  return (
    <div className={`rounded-lg border p-2.5 ${highlight ? "border-[#e6a176]/40 bg-[#e6a176]/10" : "border-white/10 bg-black/20"}`} data-tile={label}>
      <div className="text-[10px] uppercase tracking-wide text-[#89938c]">{label}</div>
      <div className="text-[16px] font-bold">{value}</div>
      {caption ? <div className="text-[10px] text-[#aab3b7]">{caption}</div> : null}
    </div>
  );
}

// One sample measured in depth, its texture and punch, and its best companions in the library.
export function DetailScannerView({ apiBaseUrl }: { apiBaseUrl: string }) {
  const [path, setPath] = useState("");
  const [picking, setPicking] = useState(false);
  const [scanning, setScanning] = useState(false);
  const [error, setError] = useState("");
  const [detail, setDetail] = useState<AudioDetail | null>(null);
  const [library, setLibrary] = useState<SampleInfo[]>([]);
  const [search, setSearch] = useState("");
  const [filter, setFilter] = useState<MatchFilter>("all");
  const [partnerPlaying, setPartnerPlaying] = useState<string | null>(null);
  const [balance, setBalance] = useState(0.85);
  const main = useRef<HTMLAudioElement | null>(null);
  const partner = useRef<HTMLAudioElement | null>(null);

  useEffect(() => {
    libraryApi
      .samples(apiBaseUrl)
      .then((reply) => {
        if (reply.ok && Array.isArray(reply.body.samples)) setLibrary(reply.body.samples);
      })
      .catch(() => undefined);
  }, [apiBaseUrl]);

  useEffect(
    () => () => {
      main.current?.pause();
      partner.current?.pause();
    },
    [],
  );

  const scan = async (raw: string) => {
    const target = raw.trim();
    if (!target) return;
    setPath(target);
    setScanning(true);
    setError("");
    setDetail(null);
    try {
      const reply = await libraryApi.analyzeDetail(apiBaseUrl, target);
      if (!reply.ok) {
        // A missing file answers 404 {"error": "File not found"}.
        setError(errorText(reply.body) || "Analysis failed.");
      } else if (reply.body.detail && typeof reply.body.detail === "object") {
        setDetail(reply.body.detail);
      } else {
        setError(errorText(reply.body) || "Analysis failed.");
      }
    } catch {
      setError("Failed to reach the backend analyzer.");
    } finally {
      setScanning(false);
    }
  };

  const browse = async () => {
    setPicking(true);
    try {
      const reply = await libraryApi.pickFile(apiBaseUrl);
      if (reply.body.status === "success" && reply.body.file_path) await scan(reply.body.file_path);
    } catch {
      setError("Failed to open the native file picker. Paste a file path instead.");
    } finally {
      setPicking(false);
    }
  };

  const player = (ref: React.MutableRefObject<HTMLAudioElement | null>) => {
    const element = ref.current ?? new Audio();
    ref.current = element;
    return element;
  };

  const stopAll = () => {
    for (const ref of [main, partner]) {
      if (ref.current) {
        ref.current.pause();
        ref.current.removeAttribute("src");
      }
    }
    setPartnerPlaying(null);
  };

  const playOne = (file: string) => {
    stopAll();
    const element = player(main);
    element.src = libraryApi.playUrl(apiBaseUrl, file);
    element.volume = 1;
    element.play().catch(() => undefined);
  };

  const playPair = (match: MatchRecord, delayMs: number) => {
    if (!detail) return;
    stopAll();
    const first = player(main);
    const second = player(partner);
    first.src = libraryApi.playUrl(apiBaseUrl, detail.filepath);
    first.volume = 1;
    second.src = libraryApi.playUrl(apiBaseUrl, match.sample.filepath);
    second.volume = balance;
    const key = match.sample.filepath;
    setPartnerPlaying(key);
    let ended = 0;
    const done = () => {
      ended += 1;
      if (ended >= 2) setPartnerPlaying((current) => (current === key ? null : current));
    };
    first.onended = done;
    second.onended = done;
    first.play().catch(done);
    window.setTimeout(() => second.play().catch(done), delayMs);
  };

  const picks = useMemo(() => quickPick(library, search), [library, search]);
  const matches = useMemo(() => companionMatches(detail, library, filter), [detail, library, filter]);
  const profile = detail ? textureProfile(detail) : null;
  const punch = detail ? punchIndex(detail) : 0;
  const bands = detail?.band_energy ?? [];

  return (
    <div className="detail-scanner flex flex-col gap-3 text-[#f4f0e7]" data-testid="detail-scanner">
      <style>{SCROLLBAR_STYLE}</style>
      <section className={card}>
        <div className="flex flex-wrap items-center gap-2">
          <h3 className="m-0 text-[15px] font-bold">AI Sound Detection &amp; Sonic Matchmaker</h3>
          <span className="rounded bg-cyan-500/20 px-2 py-0.5 text-[10px] font-bold text-cyan-300">10× ENHANCED ENGINE</span>
        </div>
        <p className="m-0 mt-1 text-[12px] text-[#aab3b7]">
          Deep acoustic profiling: transient punch scoring, sonic texture signatures, micro-tuning pitch radar, and automated complementary kit matchmaking.
        </p>
        <div className="mt-3 flex flex-wrap gap-2">
          <input
            className="min-w-[12rem] flex-1 rounded-md border border-white/15 bg-black/30 px-3 py-1.5 text-[12px] text-[#f4f0e7]"
            placeholder="/Path/To/Sample.wav"
            value={path}
            data-testid="scanner-path"
            onChange={(event) => setPath(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") void scan(path);
            }}
          />
          <button type="button" className={button} disabled={picking} onClick={() => void browse()}>
            <FolderOpen size={14} /> {picking ? "Opening…" : "Browse"}
          </button>
          <button type="button" className={primaryButton} disabled={scanning || path.trim() === ""} onClick={() => void scan(path)}>
            <ScanSearch size={14} /> Scan &amp; Match
          </button>
        </div>
        {error ? (
          <p className="m-0 mt-2 text-[12px] text-red-300" data-testid="scanner-error">
            {error}
          </p>
        ) : null}
        {library.length > 0 ? (
          <div className="mt-3">
            <input
              className="w-full rounded-md border border-white/15 bg-black/30 px-3 py-1.5 text-[12px] text-[#f4f0e7]"
              placeholder={`Search your library (${library.length} sounds)…`}
              value={search}
              onChange={(event) => setSearch(event.target.value)}
            />
            <ul className="custom-scrollbar m-0 mt-1 max-h-40 list-none overflow-y-auto p-0" data-testid="scanner-library">
              {picks.map((sample) => (
                <li key={sample.filepath}>
                  <button type="button" className="flex w-full items-center gap-2 px-2 py-1 text-left text-[11px] hover:bg-white/5" data-path={sample.filepath} onClick={() => void scan(sample.filepath)}>
                    <span className="min-w-0 flex-1 truncate">{sample.filename}</span>
                    <span className="text-[#e6a176]">{sample.note || "—"}</span>
                    <span className="text-[#aab3b7]">{sample.category_heuristic}</span>
                  </button>
                </li>
              ))}
            </ul>
          </div>
        ) : null}
      </section>

      {scanning ? (
        <section className={card} data-testid="scanner-busy">
          <div className="flex items-center gap-2 text-[13px] font-semibold">
            <Loader2 size={16} className="animate-spin" /> Running Deep 10× Sound Detection &amp; Matchmaker Scan…
          </div>
          <p className="m-0 mt-1 text-[11px] text-[#aab3b7]">Calculating crest factor, harmonic interval distance, transient attack pocket, and frequency separation…</p>
        </section>
      ) : null}

      {detail && profile ? (
        <>
          <section className={card} data-testid="scanner-result">
            <div className="flex flex-wrap items-start gap-3">
              <div className="min-w-0 flex-1">
                <div className="flex flex-wrap items-center gap-2">
                  <span className="break-all text-[15px] font-bold">{detail.filename}</span>
                  <span className={`rounded bg-gradient-to-r px-2 py-0.5 text-[10px] font-bold text-white ${profile.tint}`} data-testid="profile-badge">
                    {profile.badge}
                  </span>
                </div>
                <div className="break-all font-mono text-[10px] text-[#89938c]">{detail.filepath}</div>
                <div className="mt-2 flex flex-wrap gap-1.5 text-[11px]">
                  <span className="rounded bg-white/10 px-2 py-0.5">{detail.category_heuristic}</span>
                  {detail.perc_type ? <span className="rounded bg-white/10 px-2 py-0.5">{detail.perc_type}</span> : null}
                  <span className="rounded bg-white/10 px-2 py-0.5">{`Root: ${detail.note ?? ""} (${detail.pitch_hz ? `${detail.pitch_hz} Hz` : "Natural"})`}</span>
                  <span className="rounded bg-[#e6a176]/20 px-2 py-0.5 text-[#e6a176]" data-testid="punch-chip">{`Punch Index: ${punch}%`}</span>
                </div>
              </div>
              <button type="button" className="rounded-full bg-[#e6a176] p-3 text-[#18130f]" title="Audition Scanned Sample" aria-label="Audition Scanned Sample" onClick={() => playOne(detail.filepath)}>
                <Play size={18} />
              </button>
            </div>
            <div className="mt-3 text-[12px]">
              <div className="font-bold" data-testid="texture-name">{`Sonic Texture Fingerprint: ${profile.name}`}</div>
              <p className="m-0 mt-0.5 text-[#aab3b7]">{profile.description}</p>
              <p className="m-0 mt-0.5 text-[#aab3b7]">{`Mixing Advice: ${profile.advice}`}</p>
            </div>
          </section>

          <section className={card}>
            <div className="text-[12px] font-bold">
              Waveform
              {detail.analyzed_seconds !== undefined && detail.analyzed_seconds < detail.duration ? (
                <span className="font-normal text-[#aab3b7]">{` (first ${detail.analyzed_seconds}s of ${detail.duration}s)`}</span>
              ) : null}
            </div>
            <svg className="mt-2 block h-24 w-full" viewBox={`0 0 ${Math.max(1, detail.waveform?.length ?? 0)} 100`} preserveAspectRatio="none" data-testid="scanner-waveform">
              <defs>
                <linearGradient id="scanner-wave" x1="0" y1="0" x2="0" y2="1">
                  <stop offset="0%" stopColor="#06b6d4" />
                  <stop offset="50%" stopColor="#3b82f6" />
                  <stop offset="100%" stopColor="#8b5cf6" />
                </linearGradient>
              </defs>
              {(detail.waveform ?? []).map((value, index) => {
                const height = Math.max(1, value * 96);
                return <rect key={index} x={index + 0.1} y={50 - height / 2} width={0.8} height={height} rx={0.3} fill="url(#scanner-wave)" />;
              })}
            </svg>
          </section>

          <section className={card}>
            <div className="text-[12px] font-bold">Transient Dynamics &amp; Levels</div>
            <div className="mt-2 grid grid-cols-2 gap-2 md:grid-cols-3 xl:grid-cols-6">
              <Tile label="Punch Index" value={`${punch}%`} caption="attack & crest density" highlight />
              <Tile label="Attack Time" value={`${detail.attack_ms} ms`} caption={attackCaption(detail.attack_ms)} />
              <Tile label="Decay Tail" value={`${detail.decay_ms} ms`} caption={decayCaption(detail.decay_ms)} />
              <Tile label="Peak Level" value={`${detail.peak_db.toFixed(1)} dB`} />
              <Tile label="RMS Energy" value={`${detail.rms_db.toFixed(1)} dB`} />
              <Tile label="Crest Factor" value={`${detail.crest_db.toFixed(1)} dB`} caption="transient headroom" />
            </div>
          </section>

          <section className={card}>
            <div className="text-[12px] font-bold">Tonal Detection &amp; Mono Phase Health</div>
            <div className="mt-2 grid grid-cols-2 gap-2 md:grid-cols-3 xl:grid-cols-5">
              <Tile label="Root Note" value={detail.note || "—"} caption={detail.pitch_hz ? `${detail.pitch_hz} Hz` : "Acoustic"} highlight />
              <Tile label="Detected BPM" value={detail.bpm ? String(Math.round(detail.bpm)) : "—"} />
              <Tile
                label="Brightness"
                value={!detail.brightness_hz ? "—" : detail.brightness_hz >= 1000 ? `${(detail.brightness_hz / 1000).toFixed(2)} kHz` : `${Math.round(detail.brightness_hz)} Hz`}
                caption={detail.brightness_hz ? `${Math.round(detail.brightness_hz)} Hz · spectral centroid` : "spectral centroid"}
              />
              <Tile
                label="Stereo Field"
                value={detail.stereo_width === null || detail.stereo_width === undefined ? (detail.channels === 1 ? "Mono" : "—") : `${Math.round(detail.stereo_width * 100)}%`}
                caption={detail.stereo_width === null || detail.stereo_width === undefined ? undefined : ["Kick", "Bass"].includes(detail.category_heuristic) ? "🛡️ Mono Centered (Club Safe)" : "Stereo Field Active"}
              />
              <Tile label="Spectral Purity" value={`${((detail.flatness ?? 0) * 100).toFixed(1)}%`} caption={(detail.flatness ?? 0) < 0.08 ? "Tonal Resonance" : "Broadband Impact"} />
            </div>
          </section>

          {bands.length > 0 ? (
            <section className={card} data-testid="scanner-spectrum">
              <div className="text-[12px] font-bold">Acoustic Frequency Spectrum</div>
              <div className="mt-2 flex flex-col gap-1">
                {bands.map((entry) => (
                  <div key={entry.band} className="flex items-center gap-2 text-[11px]">
                    <span className="w-16 shrink-0 font-semibold">{entry.band}</span>
                    <span className="w-28 shrink-0 text-[#89938c]">{entry.range}</span>
                    <div className="h-2 min-w-0 flex-1 overflow-hidden rounded bg-white/10">
                      <div className="h-full rounded" style={{ width: `${Math.max(1, entry.pct)}%`, background: BAND_COLOURS[entry.band] ?? "#888" }} />
                    </div>
                    <span className="w-12 shrink-0 text-right">{`${entry.pct}%`}</span>
                  </div>
                ))}
              </div>
            </section>
          ) : null}

          <section className={card} data-testid="matchmaker">
            <div className="text-[13px] font-bold">AI Sonic Matchmaker &amp; Compatibility Radar</div>
            <p className="m-0 mt-0.5 text-[11px] text-[#aab3b7]">
              {`Intelligently pairs this ${detail.category_heuristic} with complementary library sounds. Audition both sounds together to verify mix glue.`}
            </p>
            <div className="mt-2 flex flex-wrap items-center gap-2 text-[11px]">
              <span>Pair Balance:</span>
              <input type="range" min={0.2} max={1} step={0.05} value={balance} title="Adjust volume of complementary partner sound" onChange={(event) => setBalance(Number(event.target.value))} />
              <span>{`${Math.round(balance * 100)}%`}</span>
              <span className="ml-2">Filter Matches:</span>
              {FILTERS.map(([id, label]) => (
                <button key={id} type="button" aria-pressed={filter === id} className={`rounded-md border px-2 py-0.5 text-[10px] font-semibold ${filter === id ? "border-[#e6a176] text-[#e6a176]" : "border-white/15"}`} onClick={() => setFilter(id)}>
                  {label}
                </button>
              ))}
            </div>
            {matches.length === 0 ? (
              <p className="m-0 mt-3 text-[12px] text-[#aab3b7]">
                No matching sounds found for this filter in your library. Scan sample folders in the Library tab to index more sounds.
              </p>
            ) : (
              <ul className="m-0 mt-3 flex list-none flex-col gap-2 p-0">
                {matches.map((match) => (
                  <li key={match.sample.filepath} className={`rounded-lg border p-2 text-[11px] ${TIER_ROW[match.tier] ?? "border-white/10 bg-black/20"}`} data-testid="companion" data-tier={match.tier} data-path={match.sample.filepath}>
                    <div className="flex flex-wrap items-center gap-2">
                      <span className={`rounded px-1.5 py-0.5 text-[10px] font-bold ${TIER_BADGE[match.tier]}`} data-testid="tier-badge">{`${match.tier}-TIER ${match.synergyScore}%`}</span>
                      <span className="min-w-0 break-all font-semibold">{match.sample.filename}</span>
                      <span className="text-[#e6a176]">{match.role}</span>
                      <span className="ml-auto text-[#aab3b7]">{candidateCategory(match.sample)}</span>
                    </div>
                    <div className="mt-1 flex flex-wrap gap-3 text-[#aab3b7]">
                      <span>{`Key: ${match.sample.note || "—"}`}</span>
                      <span>{`Harmonic: ${match.harmonicScore}%`}</span>
                      <span>{`Separation: ${match.frequencyScore}%`}</span>
                      <span>{`Dynamics: ${match.dynamicsScore}%`}</span>
                    </div>
                    <div className="mt-1">{match.verdict}</div>
                    <div className="mt-1.5 flex flex-wrap gap-1.5">
                      <button type="button" className={button} title="Audition only this companion" onClick={() => playOne(match.sample.filepath)}>
                        Companion
                      </button>
                      <button type="button" className={`${button} ${partnerPlaying === match.sample.filepath ? "animate-pulse" : ""}`} title="Play scanned sound and this match at the exact same time" onClick={() => playPair(match, 0)}>
                        Dual Sync
                      </button>
                      <button type="button" className={button} title="Play scanned sound followed immediately by companion in beat pocket" onClick={() => playPair(match, 240)}>
                        Groove Pocket
                      </button>
                      <button type="button" className={button} title="Load this companion into the detail scanner" aria-label="Load this companion into the detail scanner" onClick={() => void scan(match.sample.filepath)}>
                        <ScanSearch size={12} />
                      </button>
                    </div>
                  </li>
                ))}
              </ul>
            )}
          </section>
        </>
      ) : null}
    </div>
  );
}

export { DetailScannerView as DetailScanner };
