import { confirmTransfer } from "../frame/notices";
import type { ActiveKit, SampleInfo } from "../frame/types";
import type { EnhancerAction, EnhancerState } from "./enhancerState";
import { DEFAULT_BATCH_FOLDER, folderOf, sendBackList } from "./enhancerRules";
import { libraryApi } from "./libraryApi";

export interface EnhancerDeliveryOptions {
  apiBaseUrl: string;
  activeKit: ActiveKit | null;
  state: EnhancerState;
  dispatch: (action: EnhancerAction) => void;
  onSendToTessaloom: (samples: SampleInfo[], kitName: string) => void;
  onReturnToKit: () => void;
}

// Where the enhancer's results go: a batch polish of the loaded files, a staged kit polished in
// place, the samples sent back to the kit generator, and a folder installed in the MPC 3 software.
export function enhancerDelivery({ apiBaseUrl, activeKit, state, dispatch, onSendToTessaloom, onReturnToKit }: EnhancerDeliveryOptions) {
  const { files, vibe, settings, author, kitName, template, batch, enhancedPath, currentFile, pre } = state;
  const status = (text: string) => dispatch({ type: "status", text });

  const runBatch = async () => {
    if (files.length === 0) return;
    dispatch({ type: "batchRunning", busy: true });
    try {
      const reply = await libraryApi.enhancerBatch(apiBaseUrl, {
        filepaths: files,
        vibe,
        params: settings,
        author,
        kit_name: kitName,
        naming_template: template,
        output_dir: "",
      });
      if (reply.ok && reply.body.status === "success") {
        dispatch({
          type: "batchDone",
          batch: {
            count: reply.body.processed_count ?? 0,
            outputDir: reply.body.output_dir || DEFAULT_BATCH_FOLDER,
            outputPaths: (reply.body.results ?? []).map((result) => result.output_path),
          },
        });
      }
    } catch {
      status("❌ Failed to complete batch enhancement.");
    } finally {
      dispatch({ type: "batchRunning", busy: false });
    }
  };

  const polishKit = async () => {
    if (!activeKit?.kitDir || activeKit.samples.length === 0) {
      status("❌ No active kit directory found to polish.");
      return;
    }
    dispatch({ type: "kitPolishing", busy: true });
    status(`Mastering all 16 kit samples with ${vibe} DSP polish and updating MPC programs...`);
    try {
      const reply = await libraryApi.enhancerPolishKit(apiBaseUrl, {
        kit_dir: activeKit.kitDir,
        kit_name: activeKit.kitName,
        vibe,
        strict_mono_sub: true,
        samples: activeKit.samples,
        ...(activeKit.quadrantSamples && activeKit.quadrantSamples.length > 0 ? { quadrant_samples: activeKit.quadrantSamples } : {}),
        target_os: "3.10",
      });
      if (reply.ok && reply.body.status === "success") {
        // Pads the chain cannot read are copied unchanged; the engine then counts fewer and names them.
        const count = reply.body.polished_count;
        const partial = typeof count === "number" && count < activeKit.samples.length;
        status(
          partial
            ? reply.body.message || `Polished ${count} of ${activeKit.samples.length} samples.`
            : `✨ Mastered all 16 pads with ${vibe} DSP! .xpm & .xtd programs updated on disk.`,
        );
        const samples = reply.body.selected_samples && reply.body.selected_samples.length > 0 ? reply.body.selected_samples : activeKit.samples;
        onSendToTessaloom(samples, activeKit.kitName);
      } else {
        status(`❌ Failed to polish kit: ${reply.body.message || "Unknown error"}`);
      }
    } catch (error) {
      status(`❌ Error polishing kit: ${(error instanceof Error && error.message) || "Network error"}`);
    } finally {
      dispatch({ type: "kitPolishing", busy: false });
    }
  };

  const sendBack = async () => {
    const list = sendBackList(activeKit, batch, enhancedPath, currentFile, pre?.instrument);
    if (list.length === 0) {
      onReturnToKit();
      return;
    }
    const name = activeKit?.kitName || kitName;
    try {
      await libraryApi.handoffSend(apiBaseUrl, {
        source_suite: "Brightwell Enhancer",
        target_suite: "Tessaloom",
        payload_type: "sample_batch",
        title: `Enhanced ${vibe} Samples (${list.length})`,
        author,
        kit_name: name,
        vibe,
        files: list,
      });
    } catch {
      // The hand-off record is a courtesy; the samples still go back.
    }
    status(`✨ Sent ${list.length} sample(s) back with the kit to Tessaloom!`);
    onSendToTessaloom(list as SampleInfo[], name);
  };

  const installInMpc3 = async () => {
    const folder = activeKit?.kitDir || folderOf(enhancedPath) || folderOf(currentFile);
    if (!folder) {
      status("❌ No kit directory available to install in MPC 3.");
      return;
    }
    if (!(await confirmTransfer({ destination: "MPC 3 Desktop (Music / MPC Expansions)" }))) return;
    try {
      const reply = await libraryApi.sendToMpc3(apiBaseUrl, folder);
      if (reply.ok && reply.body.status === "success") status(`🚀 Installed in MPC 3! (${reply.body.destination ?? ""})`);
      else status("❌ Failed to install in MPC 3.");
    } catch {
      status("❌ Error connecting to MPC 3 handoff.");
    }
  };

  return { runBatch, polishKit, sendBack, installInMpc3 };
}

export type EnhancerDelivery = ReturnType<typeof enhancerDelivery>;
