import { useState } from "react";
import { Zap } from "lucide-react";
import { confirmTransfer } from "../frame/notices";
import { cleanPath, withoutUndefined, type ArtworkChoice } from "./builderRules";
import { packagingApi, type BatchReply, type Genre } from "./packagingApi";
import { FIELD } from "./ui";

export interface BatchState {
  packTitle: string;
  genreId: string;
  kickStyleId: string;
  kitCount: 4 | 8 | 16;
}

export const INITIAL_BATCH: BatchState = { packTitle: "Orvik Legends", genreId: "trap", kickStyleId: "", kitCount: 4 };

export interface BatchProducerProps {
  apiBaseUrl: string;
  genres: Genre[];
  batch: BatchState;
  onBatchChange: (change: Partial<BatchState>) => void;
  destinationFolder: string;
  customImagePath: string;
  artworkChoice: ArtworkChoice;
}

const COUNTS: readonly [4 | 8 | 16, string][] = [
  [4, "EP Collection"],
  [8, "Full Pack"],
  [16, "Mega Vault"],
];

// Asks the engine for a pack of 4, 8 or 16 kits of one genre in one request.
export function BatchProducer({ apiBaseUrl, genres, batch, onBatchChange, destinationFolder, customImagePath, artworkChoice }: BatchProducerProps) {
  const [running, setRunning] = useState(false);
  const [result, setResult] = useState<{ ok: boolean; reply?: BatchReply; message?: string } | null>(null);
  const genre = genres.find((entry) => entry.id === batch.genreId);

  const produce = async () => {
    const confirmed = await confirmTransfer({ destination: destinationFolder || "the default expansions folder (Music / MPC / Expansions)" });
    if (!confirmed) return;
    setRunning(true);
    setResult(null);
    try {
      const reply = await packagingApi.batchProduce(
        apiBaseUrl,
        withoutUndefined({
          pack_name: batch.packTitle,
          genre_id: batch.genreId,
          kick_style_id: batch.kickStyleId,
          kit_count: batch.kitCount,
          output_dir: destinationFolder || undefined,
          strict_mono_sub: true,
          custom_image_path: cleanPath(customImagePath) || undefined,
          artwork_choice: artworkChoice,
        }),
      );
      if (reply.body.status === "success") setResult({ ok: true, reply: reply.body });
      else setResult({ ok: false, message: reply.body.message || "Batch production failed." });
    } catch (thrown) {
      setResult({ ok: false, message: (thrown instanceof Error && thrown.message) || "Network error producing batch pack." });
    } finally {
      setRunning(false);
    }
  };

  return (
    <section className="flex flex-col gap-3 rounded-xl border border-[#2b3338] border-t-[3px] border-t-[#f2cb58] bg-[#1b2024] p-4" aria-label="Multi-Kit Batch Producer">
      <div className="flex flex-wrap items-center gap-2">
        <h3 className="m-0 text-[14px] text-[#f4f0e7]">Multi-Kit Batch Producer</h3>
        <span className="rounded border border-[#f2cb58]/50 px-1.5 py-0.5 text-[9px] font-bold text-[#f2cb58]">1-Click Full Pack</span>
      </div>
      <p className="m-0 text-[11px] text-[#89938c]">
        Generate 4, 8, or 16 complementary drum kits at once with cohesive sonic styling, 4-layer cycle round-robin, and strict sub mono
        guard.
      </p>
      <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
        <label className="flex flex-col gap-1 text-[11px] text-[#89938c]">
          Expansion Pack Title
          <input
            type="text"
            className={FIELD}
            placeholder="e.g. Orvik Legends, Trap Odyssey, Midnight Session"
            value={batch.packTitle}
            onChange={(event) => onBatchChange({ packTitle: event.target.value })}
          />
        </label>
        <div className="flex flex-col gap-1 text-[11px] text-[#89938c]">
          Kit Count in Pack
          <div className="flex gap-2">
            {COUNTS.map(([count, label]) => (
              <button
                key={count}
                type="button"
                aria-pressed={batch.kitCount === count}
                className={`flex flex-1 flex-col rounded-md border px-2 py-1 text-[11px] ${
                  batch.kitCount === count ? "border-[#f2cb58] bg-[#2a2614] text-[#f2cb58]" : "border-[#39434a] bg-transparent text-[#89938c]"
                }`}
                onClick={() => onBatchChange({ kitCount: count })}
              >
                <strong>{`${count} Kits`}</strong>
                <span className="text-[9px]">{label}</span>
              </button>
            ))}
          </div>
        </div>
        <label className="flex flex-col gap-1 text-[11px] text-[#89938c]">
          Pack Musical Profile
          <select
            className={FIELD}
            value={batch.genreId}
            onChange={(event) => {
              const chosen = genres.find((entry) => entry.id === event.target.value);
              onBatchChange({ genreId: event.target.value, kickStyleId: chosen?.kick_styles?.[0]?.id ?? "" });
            }}
          >
            {genres.map((entry) => (
              <option key={entry.id} value={entry.id}>
                {entry.name}
              </option>
            ))}
          </select>
        </label>
        <label className="flex flex-col gap-1 text-[11px] text-[#89938c]">
          Kick &amp; Sub Low-End Anchor
          <select className={FIELD} value={batch.kickStyleId} onChange={(event) => onBatchChange({ kickStyleId: event.target.value })}>
            {(genre?.kick_styles ?? []).map((style) => (
              <option key={style.id} value={style.id}>
                {style.name}
              </option>
            ))}
          </select>
        </label>
      </div>
      <button type="button" className="primary-action" disabled={running || batch.packTitle.trim() === ""} onClick={() => void produce()}>
        <Zap className="h-4 w-4" aria-hidden="true" />
        {running ? `Batch Producing ${batch.kitCount} Complementary Kits...` : `⚡ Batch Produce ${batch.kitCount}-Kit Expansion Pack`}
      </button>
      {result ? (
        result.ok ? (
          <div className="format-success" role="status">
            <p className="m-0">{`✓ Successfully produced ${result.reply?.kit_count ?? 0} kits under '${result.reply?.pack_name ?? ""}'!`}</p>
            {result.reply?.pack_folder ? <p className="m-0 mt-1 break-all">{`Folder: ${result.reply.pack_folder}`}</p> : null}
          </div>
        ) : (
          <p className="format-error m-0" role="alert">{`Batch production error: ${result.message ?? ""}`}</p>
        )
      ) : null}
    </section>
  );
}
