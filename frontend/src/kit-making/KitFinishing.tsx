import { useState } from "react";
import { X } from "lucide-react";
import type { ActiveKit } from "../frame/types";
import type { GeneratedKit } from "./generation";
import type { UploadResult } from "./finishing";
import type { FinishingStatus } from "./finishingState";
import { FinishingPanel } from "./FinishingPanel";
import { DeliveryPanel } from "./DeliveryPanel";

export interface KitFinishingProps {
  apiBaseUrl: string;
  kit: GeneratedKit;
  directionText: string;
  status: FinishingStatus;
  onKitChange: (update: (current: GeneratedKit | null) => GeneratedKit | null) => void;
  onHandoffToEnhancer: (kit: ActiveKit) => void;
  onHandoffToBuilder: (folder: string, kitName: string) => void;
  onReroll: () => void;
  onCreateAnother: () => void;
}

// The end of the kit's page: the status lines, finishing and delivery.
export function KitFinishing(props: KitFinishingProps) {
  const { apiBaseUrl, kit, directionText, status } = props;
  const [uploadResult, setUploadResult] = useState<UploadResult | null>(null);

  return (
    <div className="flex flex-col gap-4" data-testid="kit-finishing-area">
      {uploadResult ? (
        <p
          role="status"
          data-testid="upload-result"
          className={`m-0 rounded-lg border px-3 py-2 text-[12px] ${uploadResult.status === "success" ? "border-[#76c7a2]/50 bg-[#76c7a2]/10 text-[#76c7a2]" : "border-[#e0644f]/50 bg-[#e0644f]/10 text-[#ff9a88]"}`}
        >
          {uploadResult.message}
        </p>
      ) : null}
      {status.text ? (
        <div role="status" className="flex items-start gap-2 rounded-lg border border-[#f2c14e]/40 bg-[#f2c14e]/10 px-3 py-2">
          <p className="m-0 min-w-0 flex-1 break-words text-[12px] text-[#f4f0e7]" data-testid="finishing-status">
            {status.text}
          </p>
          <button type="button" aria-label="Dismiss message" onClick={status.clear} className="border-0 bg-transparent p-0 text-[#aab3b7]">
            <X className="h-3.5 w-3.5" aria-hidden="true" />
          </button>
        </div>
      ) : null}

      <FinishingPanel
        apiBaseUrl={apiBaseUrl}
        kit={kit}
        directionText={directionText}
        status={status}
        onKitChange={props.onKitChange}
        onHandoffToEnhancer={props.onHandoffToEnhancer}
        onHandoffToBuilder={props.onHandoffToBuilder}
      />
      <DeliveryPanel
        apiBaseUrl={apiBaseUrl}
        kit={kit}
        onUploadResult={setUploadResult}
        onReroll={props.onReroll}
        onCreateAnother={props.onCreateAnother}
      />

    </div>
  );
}
