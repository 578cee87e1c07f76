// The frame's hold on the language-model settings: the start-up search for a running server, the
// user's connection test and the two presets.
import { useCallback, useEffect, useRef, useState } from "react";
import {
  INITIAL_LLM_SETTINGS,
  applyStartupFind,
  applyTestOutcome,
  probeModels,
  runConnectionTest,
  searchForServer,
  startTest,
  type LlmPreset,
  type LlmSettings,
} from "./llmSettings";

export interface LlmConnection {
  llm: LlmSettings;
  change: (next: Partial<Pick<LlmSettings, "baseUrl" | "modelName">>) => void;
  test: (baseUrl: string) => Promise<void>;
  choosePreset: (preset: LlmPreset) => Promise<void>;
}

export function useLlmConnection(apiBaseUrl: string): LlmConnection {
  const [llm, setLlm] = useState<LlmSettings>(INITIAL_LLM_SETTINGS);
  // Counts the tests the user started. Only the latest test may report, and once the user has
  // tested, a late start-up search result must not replace what the user chose.
  const testCount = useRef(0);

  useEffect(() => {
    let gone = false;
    void searchForServer((baseUrl) => probeModels(apiBaseUrl, baseUrl)).then((find) => {
      if (gone || !find || testCount.current > 0) return;
      setLlm((current) => applyStartupFind(current, find));
    });
    return () => {
      gone = true;
    };
  }, [apiBaseUrl]);

  const change = useCallback((next: Partial<Pick<LlmSettings, "baseUrl" | "modelName">>) => {
    setLlm((current) => ({ ...current, ...next }));
  }, []);

  const test = useCallback(
    async (baseUrl: string) => {
      const id = ++testCount.current;
      setLlm(startTest);
      const outcome = await runConnectionTest(apiBaseUrl, baseUrl);
      if (id !== testCount.current) return;
      setLlm((current) => applyTestOutcome(current, outcome));
    },
    [apiBaseUrl],
  );

  const choosePreset = useCallback(
    (preset: LlmPreset) => {
      setLlm((current) => ({ ...current, baseUrl: preset.baseUrl, modelName: preset.modelName }));
      return test(preset.baseUrl);
    },
    [test],
  );

  return { llm, change, test, choosePreset };
}
