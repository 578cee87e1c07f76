// The language-model connection settings. They live only in the page's memory: every page load
// starts from these defaults.

export type ConnectionStatus = "idle" | "success" | "error";

export interface LlmSettings {
  baseUrl: string;
  modelName: string;
  models: string[];
  testing: boolean;
  connection: { status: ConnectionStatus; message: string };
}

export const INITIAL_LLM_SETTINGS: LlmSettings = {
  baseUrl: "http://localhost:11434/v1",
  modelName: "llama3:latest",
  models: [],
  testing: false,
  connection: { status: "idle", message: "" },
};
