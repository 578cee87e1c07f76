import { describe, expect, test } from "vitest";
import {
  buildStartBody,
  chooseImageEngine,
  cleanPath,
  displayName,
  generationPrompt,
  isCroppableImage,
  kitsDetectedText,
  lastLogs,
  modelLabel,
  pathFieldText,
  usedEngineLabel,
} from "./builderRules";

const fields = {
  source: "/kits",
  target: "/out",
  manufacturer: "Custom",
  overwrite: true,
  browserNaming: true,
  themedNaming: true,
  theme: "Strength",
  customImagePath: "",
  artworkChoice: "procedural" as const,
};

describe("start body", () => {
  test("11 keys in order with a cover, the cover left out without one", () => {
    expect(Object.keys(buildStartBody({ ...fields, customImagePath: " '/c/cover.jpg' " }))).toEqual([
      "source",
      "target",
      "manufacturer",
      "overwrite",
      "browser_naming",
      "themed_naming",
      "theme",
      "artwork_prompts",
      "pack_type",
      "custom_image_path",
      "artwork_choice",
    ]);
    const body = buildStartBody(fields);
    expect("custom_image_path" in body).toBe(false);
    expect(body).toMatchObject({ artwork_prompts: false, pack_type: "all", theme: "Strength", artwork_choice: "procedural" });
  });
});

describe("path cleaning", () => {
  test.each([
    ["  '/Users/me/Cover Art.png'  ", "/Users/me/Cover Art.png"],
    ['"\'/a/b.jpg\'"', "/a/b.jpg"],
    ['"/a/b.jpg', "/a/b.jpg"],
    ["/a/b.jpg'", "/a/b.jpg"],
    ["file:///home/me/My%20Cover.png", "/home/me/My Cover.png"],
    ["file:///bad%zz.png", "/bad%zz.png"],
    ["/home/me/My\\ Cover\\ Art.png", "/home/me/My Cover Art.png"],
    ["   ", ""],
  ])("%j becomes %j", (raw, cleaned) => {
    expect(cleanPath(raw)).toBe(cleaned);
  });
  test.each([
    ["/a/b", "/a/b"],
    ["  /a/b ", "  /a/b "],
    ["'/a/b c.png'", "/a/b c.png"],
    ["file:///a/My%20Cover.png", "/a/My Cover.png"],
    ["/a/My\\ Cover.png", "/a/My Cover.png"],
  ])("the path field shows %j as %j", (typed, shown) => {
    expect(pathFieldText(typed)).toBe(shown);
  });
  test("display names and croppable images", () => {
    expect(displayName("C:\\art\\front.jpg")).toBe("front.jpg");
    expect(displayName("/")).toBe("image");
    expect(isCroppableImage("/a/B.TIFF")).toBe(true);
    expect(isCroppableImage("/a/folder")).toBe(false);
  });
});

describe("texts", () => {
  test("kit counts, the last 15 log lines, long model names, the default prompt", () => {
    expect(kitsDetectedText(1)).toBe("1 kit detected");
    expect(kitsDetectedText(3)).toBe("3 kits detected");
    const logs = Array.from({ length: 40 }, (_, index) => `line ${index}`);
    expect(lastLogs(logs)).toEqual(logs.slice(25));
    expect(modelLabel("x".repeat(35))).toBe(`${"x".repeat(32)}...`);
    expect(modelLabel("x".repeat(34))).toBe("x".repeat(34));
    expect(generationPrompt("  ", true, "Orvik Legends")).toBe("Orvik Legends drum collection album cover, high resolution graphic art");
    expect(generationPrompt("", false, "Orvik Legends")).toBe("MPC Expansion drum collection album cover, high resolution graphic art");
  });
  test.each([
    ["procedural", "sd_webui", "Studio Prompt-Reactive Engine"],
    ["procedural_fallback", "sd_webui", "Studio Prompt-Reactive Engine"],
    ["sd_webui", "sd_webui", "sd_webui"],
    [undefined, "local_api", "local_api"],
  ])("a cover made by %j when %j was asked names %j", (answered, asked, label) => {
    expect(usedEngineLabel(answered, asked)).toBe(label);
  });
});

test.each([
  [{ sd_webui_available: true, sd_models: ["a", "b"], current_sd_model: "b" }, { engine: "sd_webui", model: "b" }],
  [{ sd_webui_available: true, sd_models: ["a"], current_sd_model: null }, { engine: "sd_webui", model: "a" }],
  [{ sd_webui_available: true, sd_models: [] }, { engine: "sd_webui", model: "" }],
  [{ local_api_available: true }, { engine: "local_api", model: "" }],
  [undefined, { engine: "procedural", model: "" }],
])("engine detection %#", (engines, expected) => {
  expect(chooseImageEngine(engines)).toEqual(expected);
});
