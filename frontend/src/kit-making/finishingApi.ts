// The engine routes that finish and deliver a kit. Each answers {ok, body}; a body that is not
// JSON reads as an empty record. A request that cannot reach the engine rejects.
import type { DeliveryReply, HandoffRecord, PolishReply } from "./finishing";

const JSON_HEADERS = { "Content-Type": "application/json" };

export interface Answer<T> {
  ok: boolean;
  body: T;
}

async function answer<T>(response: Response): Promise<Answer<T>> {
  let body: T;
  try {
    body = (await response.json()) as T;
  } catch {
    body = {} as T;
  }
  return { ok: response.ok, body };
}

function post(url: string, payload: unknown): Promise<Response> {
  return fetch(url, { method: "POST", headers: JSON_HEADERS, body: JSON.stringify(payload) });
}

export const finishingApi = {
  // POST /api/enhancer/polish-kit
  async polishKit(base: string, body: unknown): Promise<Answer<PolishReply>> {
    return answer(await post(`${base}/api/enhancer/polish-kit`, body));
  },
  // POST /api/handoff/send — the answer is not read.
  async sendHandoff(base: string, record: HandoffRecord): Promise<void> {
    const response = await post(`${base}/api/handoff/send`, record);
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
  },
  // POST /api/upload-to-mpc
  async uploadToMpc(base: string, kitDir: string): Promise<Answer<DeliveryReply>> {
    return answer(await post(`${base}/api/upload-to-mpc`, { kit_dir: kitDir }));
  },
  // POST /api/handoff/send-to-mpc3
  async sendToMpc3(base: string, kitPath: string): Promise<Answer<DeliveryReply>> {
    return answer(await post(`${base}/api/handoff/send-to-mpc3`, { kit_path: kitPath }));
  },
  // GET /api/download-kit?kit_dir=…
  async downloadKit(base: string, kitDir: string): Promise<Answer<DeliveryReply>> {
    return answer(await fetch(`${base}/api/download-kit?kit_dir=${encodeURIComponent(kitDir)}`));
  },
};
