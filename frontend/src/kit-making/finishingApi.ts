// The engine routes that finish and deliver a kit, over the page's one request helper (they pass
// the frame's error reporting). Each answers {ok, body}; a body that is not JSON reads as an empty
// record. A request that cannot reach the engine rejects.
import { engineReply, engineSend, jsonRequest, postJson, type EngineReply } from "../frame/engineRequest";
import type { DeliveryReply, HandoffRecord, PolishReply } from "./finishing";

export type Answer<T> = Pick<EngineReply<T>, "ok" | "body">;

export const finishingApi = {
  // POST /api/enhancer/polish-kit
  async polishKit(base: string, body: unknown): Promise<Answer<PolishReply>> {
    return postJson<PolishReply>(`${base}/api/enhancer/polish-kit`, body);
  },
  // POST /api/handoff/send — the answer is not read.
  async sendHandoff(base: string, record: HandoffRecord): Promise<void> {
    return engineSend(`${base}/api/handoff/send`, jsonRequest("POST", record));
  },
  // POST /api/upload-to-mpc
  async uploadToMpc(base: string, kitDir: string): Promise<Answer<DeliveryReply>> {
    return postJson<DeliveryReply>(`${base}/api/upload-to-mpc`, { kit_dir: kitDir });
  },
  // POST /api/handoff/send-to-mpc3
  async sendToMpc3(base: string, kitPath: string): Promise<Answer<DeliveryReply>> {
    return postJson<DeliveryReply>(`${base}/api/handoff/send-to-mpc3`, { kit_path: kitPath });
  },
  // GET /api/download-kit?kit_dir=…
  async downloadKit(base: string, kitDir: string): Promise<Answer<DeliveryReply>> {
    return engineReply<DeliveryReply>(`${base}/api/download-kit?kit_dir=${encodeURIComponent(kitDir)}`);
  },
};
