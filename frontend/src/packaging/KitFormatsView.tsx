import { useEffect, useRef, useState } from "react";
import { ArrowDown, ArrowUp, FolderOpen, Layers, Plus, X } from "lucide-react";
import { fileUrl } from "../frame/api";
import { useSlotShown } from "../library-tools/useSlotShown";
import { KitFormatExport } from "./KitFormatExport";
import { useKitFormat } from "./kitDestinations";
import { packagingApi } from "./packagingApi";
import { MAX_KIT_SOUNDS, OVERFLOW_TEXT, appendSounds, fileName, findFormat, moveSound, twoDigits } from "./packagingRules";
import { BUTTON, FIELD, ICON_BUTTON } from "./ui";

// The Kit formats view: assemble a kit from sounds or open an existing kit folder, arrange it,
// and export it for the chosen destination.
export function KitFormatsView({ apiBaseUrl }: { apiBaseUrl: string }) {
  const { setFormatId } = useKitFormat();
  const [kitName, setKitName] = useState("My Drum Kit");
  const [sounds, setSounds] = useState<string[]>([]);
  const [folderPath, setFolderPath] = useState("");
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const [pathOpen, setPathOpen] = useState(false);
  const audio = useRef<HTMLAudioElement | null>(null);
  const root = useRef<HTMLDivElement | null>(null);
  const shown = useSlotShown(root);

  useEffect(() => {
    if (!shown) audio.current?.pause();
  }, [shown]);
  useEffect(() => () => audio.current?.pause(), []);

  const addSounds = async () => {
    setBusy(true);
    setError("");
    try {
      const reply = await packagingApi.pickFiles(apiBaseUrl);
      if (!reply.ok) throw new Error(`HTTP ${reply.status}`);
      const { sounds: next, overflow } = appendSounds(sounds, reply.body.file_paths);
      setSounds(next);
      if (overflow) setError(OVERFLOW_TEXT);
    } catch {
      setError("Could not select sounds. Check the native engine.");
    } finally {
      setBusy(false);
    }
  };

  const openKit = async (path: string) => {
    if (path.trim() === "") return;
    setBusy(true);
    setError("");
    try {
      const reply = await packagingApi.importKit(apiBaseUrl, path);
      if (reply.body.status !== "success") {
        setError(reply.body.message || "Import failed");
        return;
      }
      setSounds((reply.body.sample_paths ?? []).slice(0, MAX_KIT_SOUNDS));
      if (typeof reply.body.kit_name === "string") setKitName(reply.body.kit_name.slice(0, 80));
      if (reply.body.format_id && findFormat(reply.body.format_id)) setFormatId(reply.body.format_id);
    } catch (thrown) {
      setError(thrown instanceof Error && thrown.message ? thrown.message : "Import failed");
    } finally {
      setBusy(false);
    }
  };

  const openKitFolder = async () => {
    let folder: string | null | undefined;
    try {
      const reply = await packagingApi.pickFolder(apiBaseUrl);
      if (!reply.ok) throw new Error(`HTTP ${reply.status}`);
      folder = reply.body.folder_path;
    } catch {
      setError("Could not open the folder chooser.");
      return;
    }
    if (folder) await openKit(folder);
  };

  const audition = (path: string) => {
    audio.current?.pause();
    const player = new Audio(fileUrl(path, apiBaseUrl));
    audio.current = player;
    player.play().catch(() => {
      if (audio.current === player) setError("This sound cannot be auditioned. WAV files work best.");
    });
  };

  return (
    <div className="format-studio" ref={root} data-testid="kit-formats-view">
      <div className="format-intro">
        <p className="page-eyebrow">
          <Layers className="inline h-3.5 w-3.5" aria-hidden="true" /> YOUR SOUNDS. YOUR GEAR.
        </p>
        <h2>One kit. More places to play.</h2>
        <p className="view-intro">
          Build a kit from your sounds, or open an existing kit folder and choose another destination. Numbered files and a
          pad map keep everything in order.
        </p>
      </div>
      <div className="format-build-grid">
        <section className="format-sounds flex flex-col gap-3">
          <label className="flex flex-col gap-1 text-[11px] text-[#89938c]">
            Kit name
            <input
              type="text"
              className={`${FIELD} text-[13px]`}
              maxLength={80}
              value={kitName}
              onChange={(event) => setKitName(event.target.value.slice(0, 80))}
            />
          </label>
          <div className="flex items-center justify-between gap-2">
            <p className="format-section-title m-0">Arrange your sounds</p>
            <span className="text-[11px] text-[#89938c]" data-testid="sound-counter">{`${sounds.length} / 128`}</span>
          </div>
          <div className="format-toolbar">
            <button type="button" className={BUTTON} disabled={busy} onClick={() => void addSounds()}>
              <Plus className="h-3.5 w-3.5" aria-hidden="true" /> Add sounds
            </button>
            <button type="button" className={BUTTON} disabled={busy} onClick={() => void openKitFolder()}>
              <FolderOpen className="h-3.5 w-3.5" aria-hidden="true" /> Open kit folder
            </button>
          </div>
          <details className="text-[11px] text-[#89938c]" onToggle={(event) => setPathOpen(event.currentTarget.open)}>
            <summary className="cursor-pointer">Open a folder by path</summary>
            {/* Drawn only while open, so the field is not in the page while the section is closed. */}
            {pathOpen ? (
              <form
                className="mt-2 flex gap-2"
                onSubmit={(event) => {
                  event.preventDefault();
                  void openKit(folderPath);
                }}
              >
                <input
                  type="text"
                  className={`${FIELD} flex-1`}
                  aria-label="Kit folder path"
                  placeholder="Kit folder or sample folder"
                  value={folderPath}
                  onChange={(event) => setFolderPath(event.target.value)}
                />
                <button type="submit" className={BUTTON} disabled={busy}>
                  Open
                </button>
              </form>
            ) : null}
          </details>
          {error ? (
            <p className="format-error m-0" role="alert">
              {error}
            </p>
          ) : null}
          {sounds.length === 0 ? (
            <div className="format-empty">
              <p className="m-0 font-semibold text-[#d9d5cc]">Start with a few good sounds.</p>
              <p className="m-0 mt-1">
                Add WAV / PCM AIFF sounds or open a generated kit. Use Make a kit or Quick build for automatic sound selection.
              </p>
            </div>
          ) : (
            <ol className="format-sound-list m-0 list-none p-0" data-testid="format-sound-list">
              {sounds.map((path, index) => (
                <li key={`${index}-${path}`} className="flex items-center gap-2 rounded-md bg-[#14181b] px-2 py-1">
                  <span className="w-6 shrink-0 text-[10px] text-[#6c767d]">{twoDigits(index + 1)}</span>
                  <button
                    type="button"
                    className="format-sound-name min-w-0 flex-1 border-0 bg-transparent p-0 text-left text-[#f4f0e7]"
                    title={path}
                    onClick={() => audition(path)}
                  >
                    {fileName(path)}
                  </button>
                  <button
                    type="button"
                    className={ICON_BUTTON}
                    aria-label={`Move sound ${index + 1} up`}
                    disabled={index === 0}
                    onClick={() => setSounds((list) => moveSound(list, index, -1))}
                  >
                    <ArrowUp className="h-3 w-3" aria-hidden="true" />
                  </button>
                  <button
                    type="button"
                    className={ICON_BUTTON}
                    aria-label={`Move sound ${index + 1} down`}
                    disabled={index === sounds.length - 1}
                    onClick={() => setSounds((list) => moveSound(list, index, 1))}
                  >
                    <ArrowDown className="h-3 w-3" aria-hidden="true" />
                  </button>
                  <button
                    type="button"
                    className={ICON_BUTTON}
                    aria-label={`Remove sound ${index + 1}`}
                    onClick={() => setSounds((list) => list.filter((_, position) => position !== index))}
                  >
                    <X className="h-3 w-3" aria-hidden="true" />
                  </button>
                </li>
              ))}
            </ol>
          )}
        </section>
        <KitFormatExport apiBaseUrl={apiBaseUrl} samplePaths={sounds} kitName={kitName} />
      </div>
    </div>
  );
}
