import { useState } from "react";
import { useLatest } from "../frame/useLatest";
import { Download, Loader2, MonitorUp, PlusCircle, RefreshCw, Usb } from "lucide-react";
import { confirmTransfer, requestConfirmation } from "../frame/notices";
import type { GeneratedKit } from "./generation";
import {
  CREATE_ANOTHER_CONFIRM,
  CREATE_ANOTHER_TEXT,
  UPLOAD_UNREACHABLE,
  downloadText,
  downloadUnreachableText,
  mpc3Text,
  mpc3UnreachableText,
  uploadResult,
  type UploadResult,
} from "./finishing";
import { finishingApi } from "./finishingApi";

export interface DeliveryPanelProps {
  apiBaseUrl: string;
  kit: GeneratedKit;
  onUploadResult: (result: UploadResult | null) => void;
  onReroll: () => void;
  onCreateAnother: () => void;
}

const BUTTON =
  "inline-flex min-w-0 items-center justify-center gap-1.5 rounded-lg border px-3 py-2 text-[12px] font-semibold disabled:cursor-not-allowed disabled:opacity-50";

// Delivering the kit: to a connected MPC, into the MPC 3 software, as a zip in Downloads; a new
// roll of the same settings, or another kit.
export function DeliveryPanel({ apiBaseUrl, kit, onUploadResult, onReroll, onCreateAnother }: DeliveryPanelProps) {
  const [uploading, setUploading] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [downloading, setDownloading] = useState(false);
  const [deliveryMessage, setDeliveryMessage] = useState("");
  const kitRef = useLatest(kit);

  const upload = async () => {
    const folder = kitRef.current.output_dir;
    if (!folder) return;
    if (!(await confirmTransfer({ external: true, destination: "the connected MPC drive" }))) return;
    setUploading(true);
    onUploadResult(null);
    try {
      const { body } = await finishingApi.uploadToMpc(apiBaseUrl, folder);
      onUploadResult(uploadResult(body));
    } catch {
      onUploadResult(UPLOAD_UNREACHABLE);
    } finally {
      setUploading(false);
    }
  };

  const installInMpc3 = async () => {
    const { output_dir: folder, kit_name: name } = kitRef.current;
    if (!folder) return;
    if (!(await confirmTransfer({ destination: "MPC 3 Desktop (Music / MPC Expansions)" }))) return;
    setInstalling(true);
    setDeliveryMessage("");
    try {
      const { ok, body } = await finishingApi.sendToMpc3(apiBaseUrl, folder);
      setDeliveryMessage(mpc3Text(ok, body, name));
    } catch (error) {
      setDeliveryMessage(mpc3UnreachableText(error));
    } finally {
      setInstalling(false);
    }
  };

  const download = async () => {
    const { output_dir: folder, kit_name: name } = kitRef.current;
    if (!folder) return;
    setDownloading(true);
    setDeliveryMessage("");
    try {
      const { ok, body } = await finishingApi.downloadKit(apiBaseUrl, folder);
      setDeliveryMessage(downloadText(ok, body, name));
    } catch (error) {
      setDeliveryMessage(downloadUnreachableText(error));
    } finally {
      setDownloading(false);
    }
  };

  const createAnother = async () => {
    if (!(await requestConfirmation(CREATE_ANOTHER_TEXT, { confirmLabel: CREATE_ANOTHER_CONFIRM }))) return;
    onUploadResult(null);
    onCreateAnother();
  };

  return (
    <section className="rounded-xl border border-[#2b3338] bg-[#1b2024] p-4" data-testid="kit-delivery">
      <div className="grid gap-2 sm:grid-cols-2">
        <button type="button" disabled={uploading} onClick={() => void upload()} className={`${BUTTON} border-[#f2c14e] bg-[#f2c14e] text-[#15191c]`}>
          {uploading ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" /> : <Usb className="h-4 w-4" aria-hidden="true" />}
          Upload to MPC Live 3 Pads
        </button>
        <button
          type="button"
          disabled={installing}
          title="Install kit directly into ~/Music/MPC Expansions and reveal in MPC 3"
          onClick={() => void installInMpc3()}
          className={`${BUTTON} border-[#69a8f5]/60 bg-[#69a8f5]/10 text-[#69a8f5]`}
        >
          {installing ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" /> : <MonitorUp className="h-4 w-4" aria-hidden="true" />}
          1-Click to MPC 3 Desktop
        </button>
        <button
          type="button"
          disabled={downloading}
          title="Save kit folder and .zip archive directly into your ~/Downloads folder"
          onClick={() => void download()}
          className={`${BUTTON} border-[#76c7a2]/60 bg-[#76c7a2]/10 text-[#76c7a2]`}
        >
          {downloading ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" /> : <Download className="h-4 w-4" aria-hidden="true" />}
          {downloading ? "Saving to Downloads..." : "Download Kit (to ~/Downloads)"}
        </button>
        <button type="button" onClick={onReroll} className={`${BUTTON} border-[#39434a] bg-[#262e33] text-[#f4f0e7]`}>
          <RefreshCw className="h-4 w-4" aria-hidden="true" />
          Re-roll Kit
        </button>
      </div>
      <button type="button" onClick={() => void createAnother()} className={`${BUTTON} mt-2 w-full border-[#39434a] bg-transparent text-[#d9d5cc]`}>
        <PlusCircle className="h-4 w-4" aria-hidden="true" />
        Create Another Kit
      </button>
      {deliveryMessage ? (
        <p className="m-0 mt-2 break-words font-mono text-[11px] text-[#d9d5cc]" role="status" data-testid="delivery-message">
          {deliveryMessage}
        </p>
      ) : null}
    </section>
  );
}
