import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { BACKGROUND, EngineHttpError, engineJson, engineReply, engineSend, jsonRequest, postJson, recordOf } from "./engineRequest";
import { installApiErrorReporting } from "./errorReporting";
import { getNoticeState, resetNoticesForTests } from "./notices";
import { getDefaultOutputDir } from "./api";
import { kitApi } from "../kit-making/kitApi";
import { finishingApi } from "../kit-making/finishingApi";
import { libraryApi } from "../library-tools/libraryApi";
import { packagingApi } from "../packaging/packagingApi";

const ENGINE = "http://127.0.0.1:8001";

let answer: () => Response = () => new Response("{}");
const asked: { url: string; init?: RequestInit }[] = [];

beforeAll(() => {
  window.fetch = (async (input: RequestInfo | URL, init?: RequestInit) => {
    asked.push({ url: String(input), init });
    return answer();
  }) as typeof fetch;
  installApiErrorReporting(ENGINE);
});

beforeEach(() => {
  resetNoticesForTests();
  asked.length = 0;
  answer = () => new Response("{}");
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const noticeTitles = () => getNoticeState().notices.map((notice) => notice.title);
const jsonAnswer = (body: string, status = 200, statusText = "OK") =>
  new Response(body, { status, statusText, headers: { "content-type": "application/json" } });

describe("reading an answer leniently", () => {
  it.each<[string, () => Response, { ok: boolean; status: number; body: unknown }]>([
    ["a JSON record", () => jsonAnswer('{"status":"success","n":2}'), { ok: true, status: 200, body: { status: "success", n: 2 } }],
    ["a JSON list", () => jsonAnswer('["a","b"]'), { ok: true, status: 200, body: ["a", "b"] }],
    ["an empty body", () => new Response(""), { ok: true, status: 200, body: {} }],
    ["plain text", () => new Response("Not found", { status: 404, statusText: "Not Found" }), { ok: false, status: 404, body: {} }],
    ["an error record", () => jsonAnswer('{"detail":"bad"}', 400, "Bad Request"), { ok: false, status: 400, body: { detail: "bad" } }],
  ])("%s", async (_case, reply, expected) => {
    answer = reply;
    expect(await engineReply(`${ENGINE}/api/x`, undefined, BACKGROUND)).toMatchObject(expected);
  });

  it("keeps the status text and narrows a body to a record where asked", async () => {
    answer = () => jsonAnswer("[1]", 503, "Service Unavailable");
    const reply = await engineReply<unknown>(`${ENGINE}/api/x`, undefined, BACKGROUND);
    expect(reply.statusText).toBe("Service Unavailable");
    expect(recordOf(reply.body)).toEqual({});
    expect(recordOf(null)).toEqual({});
    expect(recordOf({ a: 1 })).toEqual({ a: 1 });
  });
});

describe("reading an answer strictly", () => {
  it.each<[string, () => Response, unknown]>([
    ["JSON", () => jsonAnswer('{"path":"/out"}'), { path: "/out" }],
    ["an HTTP failure with text", () => new Response("No such folder", { status: 404, statusText: "Not Found" }), new EngineHttpError(404, "Not Found", "No such folder")],
    ["an empty HTTP failure", () => new Response("", { status: 500, statusText: "Internal Server Error" }), new EngineHttpError(500, "Internal Server Error", "")],
  ])("%s", async (_case, reply, expected) => {
    answer = reply;
    const result = engineJson(`${ENGINE}/api/x`, undefined, BACKGROUND);
    if (expected instanceof EngineHttpError) await expect(result).rejects.toThrow(expected.message);
    else await expect(result).resolves.toEqual(expected);
  });

  it("rejects a successful answer that is not JSON, and a send only looks at the status", async () => {
    answer = () => new Response("RIFF");
    await expect(engineJson(`${ENGINE}/api/x`, undefined, BACKGROUND)).rejects.toThrow();
    await expect(engineSend(`${ENGINE}/api/x`, undefined, BACKGROUND)).resolves.toBeUndefined();
    answer = () => new Response("", { status: 500, statusText: "Internal Server Error" });
    await expect(engineSend(`${ENGINE}/api/x`, undefined, BACKGROUND)).rejects.toBeInstanceOf(EngineHttpError);
  });
});

describe("building a request", () => {
  it("sends JSON with its type, or only the method without a payload", async () => {
    expect(jsonRequest("POST", { a: 1 })).toEqual({ method: "POST", headers: { "Content-Type": "application/json" }, body: '{"a":1}' });
    expect(jsonRequest("POST")).toEqual({ method: "POST" });
    const signal = new AbortController().signal;
    expect(jsonRequest("POST", [], { signal })).toMatchObject({ signal, method: "POST", body: "[]" });
    await postJson(`${ENGINE}/api/library/rescan`);
    expect(asked).toEqual([{ url: `${ENGINE}/api/library/rescan`, init: { method: "POST" } }]);
  });
});

// Which requests raise a notice when the engine answers with an error, and which stay silent
// because their views show (or ignore) the failure themselves.
describe("the way each request goes", () => {
  const background: [string, () => Promise<unknown>][] = [
    ["kit: pad layouts", () => kitApi.listPadPresets(ENGINE)],
    ["kit: save a layout", () => kitApi.savePadPreset(ENGINE, { id: "user-preset-1" } as never)],
    ["kit: active layout", () => kitApi.activatePadPreset(ENGINE, "mpc-standard")],
    ["kit: delete a layout", () => kitApi.deletePadPreset(ENGINE, "user-preset-1")],
    ["kit: library figures", () => kitApi.libraryStats(ENGINE)],
    ["kit: default output folder", () => kitApi.defaultOutputDir(ENGINE)],
    ["kit: MIDI devices", () => kitApi.midiDevices(ENGINE)],
    ["kit: MIDI input choice", () => kitApi.selectMidiDevice(ENGINE, "all")],
    ["library: figures", () => libraryApi.stats(ENGINE)],
    ["library: samples", () => libraryApi.samples(ENGINE)],
    ["library: enhancer vibes", () => libraryApi.enhancerVibes(ENGINE)],
    ["library: enhancer preset", () => libraryApi.enhancerPreset(ENGINE, "warm")],
    ["library: name preview", () => libraryApi.enhancerFormatName(ENGINE, {} as never)],
    ["packaging: default output folder", () => packagingApi.defaultOutputDir(ENGINE)],
    ["packaging: builder themes", () => packagingApi.builderThemes(ENGINE)],
    ["packaging: image engines", () => packagingApi.imageModels(ENGINE)],
    ["packaging: genres", () => packagingApi.genres(ENGINE)],
    ["packaging: drives", () => packagingApi.detectDrives(ENGINE)],
    ["packaging: vault information", () => packagingApi.vaultInfo(ENGINE)],
    ["packaging: suites", () => packagingApi.suites(ENGINE)],
    ["packaging: quick build genres", () => packagingApi.quickGenres(ENGINE)],
    ["packaging: hardware audit", () => packagingApi.auditHardware(ENGINE)],
    ["packaging: sample upload", () => packagingApi.uploadSample(ENGINE, new Blob([]), "a.wav")],
    ["packaging: sample polish", () => packagingApi.polishSample(ENGINE, "/a.wav")],
  ];
  const reported: [string, () => Promise<unknown>, string][] = [
    ["frame: default output folder", () => getDefaultOutputDir(ENGINE), 'Request "default output dir" failed'],
    ["kit: scan", () => kitApi.scanFolder(ENGINE, "/samples"), "Scanning folders failed"],
    ["kit: library samples", () => kitApi.librarySamples(ENGINE), 'Request "library samples" failed'],
    ["kit: swap a pad", () => kitApi.swapPad(ENGINE, {}), "Swapping the pad failed"],
    ["kit: rewrite the kit folder", () => kitApi.syncKit(ENGINE, {}), 'Request "sync kit" failed'],
    ["kit: rate a sample", () => kitApi.rateSample(ENGINE, "/a.wav", 1, ""), 'Request "library rate" failed'],
    ["finishing: polish", () => finishingApi.polishKit(ENGINE, {}), 'Request "enhancer polish kit" failed'],
    ["finishing: hand-off", () => finishingApi.sendHandoff(ENGINE, {} as never), 'Request "handoff send" failed'],
    ["library: add a folder", () => libraryApi.addPath(ENGINE, "/samples"), "Adding the folder to the library failed"],
    ["packaging: export", () => packagingApi.exportKit(ENGINE, {} as never), "Exporting the kit failed"],
    ["packaging: agent ping", () => packagingApi.mcpToolsList(ENGINE), 'Request "mcp" failed'],
  ];

  it.each(background)("%s stays silent", async (_case, send) => {
    answer = () => jsonAnswer('{"status":"error","message":"boom"}', 500, "Internal Server Error");
    await send().catch(() => undefined);
    await settle();
    expect(asked).toHaveLength(1);
    expect(noticeTitles()).toEqual([]);
  });

  it.each(reported)("%s raises a notice", async (_case, send, title) => {
    answer = () => jsonAnswer('{"status":"error","message":"boom"}', 500, "Internal Server Error");
    await send().catch(() => undefined);
    await settle();
    expect(noticeTitles()).toEqual([title]);
  });
});
