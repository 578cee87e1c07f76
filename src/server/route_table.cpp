/*
 * Supplies the data that drives request dispatch: each entry ties an HTTP method and path to a
 * body kind and a type-erased handler. create_router calls the builder once at startup, indexes
 * the entries by path, and from then on the workers only read them. A request is matched by path
 * first and by method second, so an unlisted path gets 404, while a listed path with the wrong
 * method gets 405 and an Allow header built from its entries. The body kind then decides whether
 * dispatch checks the content type and buffers the body before the adapter-wrapped handler runs.
 */
#include "server/agent_routes.h"
#include "server/analysis_routes.h"
#include "server/builder_routes.h"
#include "server/delivery_routes.h"
#include "server/dialog_routes.h"
#include "server/duplicate_routes.h"
#include "server/enhancer_routes.h"
#include "server/handoff_routes.h"
#include "server/integration_routes.h"
#include "server/kit_polish_routes.h"
#include "server/kit_routes.h"
#include "server/library_routes.h"
#include "server/loop_routes.h"
#include "server/midi_routes.h"
#include "server/mpc_tools_routes.h"
#include "server/pad_preset_routes.h"
#include "server/quick_build_routes.h"
#include "server/quick_delivery_routes.h"
#include "server/route_adapters.h"
#include "server/router.h"
#include "server/system_routes.h"
#include "server/vault_routes.h"

namespace tessaloom {

// The body kind must suit the adapter beside it: under BodyKind::none dispatch drains the body and
// leaves context.body empty, so a handler needing input would see nothing. Exact paths win over
// ":id" whatever their order here, so DELETE /api/pad-presets/active finds only the GET and POST
// entries and gets 405 with Allow "GET,HEAD,POST". RouteIndex::find matches ":id" only under
// /api/pad-presets/, so such a path elsewhere needs a change there too. If a method and path pair
// repeats, the first entry wins. GET entries also answer HEAD; methods beyond GET, POST and DELETE
// have no catch-all in create_router.
std::vector<RouteEntry> build_route_table() {
    return {
        {"GET", "/", BodyKind::none, plain_route(root_handler)},
        {"GET", "/api/play", BodyKind::none, query_route<PlayQuery>(play_audio)},
        {"POST", "/api/models", BodyKind::json, json_route<ModelsRequest>(get_models)},
        {"GET", "/api/pick-folder", BodyKind::none, plain_route(pick_folder)},
        {"GET", "/api/pick-file", BodyKind::none, query_route<PickFileQuery>(pick_file)},
        {"GET", "/api/pick-multiple-files", BodyKind::none, plain_route(pick_multiple_files)},
        {"POST", "/api/scan", BodyKind::json, json_route<ScanRequest>(scan_folders)},
        {"POST", "/api/generate", BodyKind::json, json_route<GenerateRequest>(generate_kit_handler)},
        {"POST", "/api/swap-pad", BodyKind::json, json_route<SwapPadRequest>(swap_pad_handler)},
        {"POST", "/api/swap-quadrant", BodyKind::json, json_route<SwapQuadrantRequest>(swap_quadrant_handler)},
        {"POST", "/api/sync-kit", BodyKind::json, json_route<SyncKitRequest>(sync_kit_handler)},
        {"POST", "/api/upload-to-mpc", BodyKind::json, json_route<UploadRequest>(upload_to_mpc)},
        {"GET", "/api/library/stats", BodyKind::none, plain_route(library_stats)},
        {"POST", "/api/library/add-path", BodyKind::json, json_route<ScanRequest>(library_add_path)},
        {"POST", "/api/library/resume-scan", BodyKind::json, json_route<ResumeScanRequest>(library_resume_scan)},
        {"GET", "/api/library/folder-details", BodyKind::none, query_route<FolderDetailsQuery>(library_folder_details)},
        {"POST", "/api/library/clear-history", BodyKind::none, plain_route(library_clear_history)},
        {"POST", "/api/library/wipe", BodyKind::none, plain_route(library_wipe)},
        {"GET", "/api/library/samples", BodyKind::none, plain_route(library_samples)},
        {"POST", "/api/library/rate", BodyKind::json, json_route<RateRequest>(library_rate)},
        {"POST", "/api/library/rate-kit-prompt", BodyKind::none, plain_route(library_rate_kit_prompt)},
        {"GET", "/api/mpc-310/info", BodyKind::none, plain_route(mpc_310_info)},
        {"GET", "/api/mpc-310/audit-hardware", BodyKind::none, plain_route(mpc_310_audit)},
        {"POST", "/api/mpc-310/prepare-usb", BodyKind::json, json_route<PrepareUsbRequest>(mpc_310_prepare_usb)},
        {"POST", "/api/library/remove-path", BodyKind::json, json_route<PathRequest>(library_remove_path)},
        {"POST", "/api/library/rescan", BodyKind::none, plain_route(library_rescan)},
        {"POST", "/api/library/recatalog", BodyKind::none, plain_route(library_recatalog)},
        {"GET", "/api/library/recatalog-status", BodyKind::none, plain_route(library_recatalog_status)},
        {"POST", "/api/library/recatalog-cancel", BodyKind::none, plain_route(library_recatalog_cancel)},
        {"POST", "/api/analyze-detail", BodyKind::json, json_route<DetailScanRequest>(analyze_detail)},
        {"GET", "/api/download-kit", BodyKind::none, query_route<DownloadKitQuery>(download_kit)},
        {"GET", "/api/default-output-dir", BodyKind::none, plain_route(default_output_dir_handler)},
        {"POST", "/api/builder/scan", BodyKind::json, json_route<BuilderScanRequest>(builder_scan_handler)},
        {"POST", "/api/builder/start", BodyKind::json, json_route<BuildOptions>(builder_start_handler)},
        {"GET", "/api/builder/status", BodyKind::none, plain_route(builder_status_handler)},
        {"POST", "/api/builder/cancel", BodyKind::none, plain_route(builder_cancel_handler)},
        {"GET", "/api/builder/themes", BodyKind::none, plain_route(builder_themes_handler)},
        {"GET", "/api/builder/pack-types", BodyKind::none, plain_route(builder_pack_types_handler)},
        {"POST", "/api/builder/reveal", BodyKind::json, json_route<RevealRequest>(builder_reveal_handler)},
        {"POST", "/api/builder/apply-artwork", BodyKind::json, json_route<BuilderApplyArtworkPayload>(builder_apply_artwork_handler)},
        {"POST", "/api/builder/upload-artwork", BodyKind::raw, query_and_raw_route<UploadArtworkQuery>(builder_upload_artwork_handler)},
        {"POST", "/api/builder/generate-artwork", BodyKind::json, json_route<BuilderGenerateArtworkPayload>(builder_generate_artwork_handler)},
        {"GET", "/api/enhancer/vibes", BodyKind::none, plain_route(enhancer_vibes_handler)},
        {"GET", "/api/enhancer/preset", BodyKind::none, query_route<EnhancerPresetQuery>(enhancer_preset_handler)},
        {"POST", "/api/enhancer/analyze", BodyKind::json, json_route<EnhancerAnalyzePayload>(enhancer_analyze_handler)},
        {"POST", "/api/enhancer/process", BodyKind::json, json_route<EnhancerProcessPayload>(enhancer_process_handler)},
        {"POST", "/api/enhancer/batch", BodyKind::json, json_route<EnhancerBatchPayload>(enhancer_batch_handler)},
        {"POST", "/api/enhancer/polish-kit", BodyKind::json, json_route<PolishKitRequest>(enhancer_polish_kit_handler)},
        {"POST", "/api/enhancer/format-name", BodyKind::json, json_route<EnhancerFormatNamePayload>(enhancer_format_name_handler)},
        {"POST", "/api/enhancer/upload-sample", BodyKind::raw, query_and_raw_route<UploadSampleQuery>(enhancer_upload_sample_handler)},
        {"POST", "/api/handoff/send", BodyKind::json, json_route<HandoffPayload>(handoff_send_handler)},
        {"GET", "/api/handoff/pending", BodyKind::none, query_route<HandoffPendingQuery>(handoff_pending_handler)},
        {"GET", "/api/handoff/all", BodyKind::none, plain_route(handoff_all_handler)},
        {"POST", "/api/handoff/accept", BodyKind::json, json_route<HandoffIdPayload>(handoff_accept_handler)},
        {"POST", "/api/handoff/dismiss", BodyKind::json, json_route<HandoffIdPayload>(handoff_dismiss_handler)},
        {"GET", "/api/handoff/suites", BodyKind::none, plain_route(handoff_suites_handler)},
        {"POST", "/api/handoff/launch", BodyKind::json, json_route<HandoffLaunchPayload>(handoff_launch_handler)},
        {"POST", "/api/handoff/send-to-mpc3", BodyKind::json, json_route<SendToMpc3Payload>(handoff_send_to_mpc3_handler)},
        {"GET", "/api/agent/capabilities", BodyKind::none, plain_route(agent_capabilities)},
        {"POST", "/api/agent/curate-kit", BodyKind::json, json_route<CurateKitRequest>(curate_kit_handler)},
        {"GET", "/api/studio-branding", BodyKind::none, plain_route(studio_branding_handler)},
        {"GET", "/api/kit-formats", BodyKind::none, plain_route(kit_formats_handler)},
        {"POST", "/api/kit-formats/export", BodyKind::json, json_route<ExportRequest>(format_export_handler)},
        {"POST", "/api/kit-formats/import", BodyKind::json, json_route<ImportRequest>(format_import_handler)},
        {"GET", "/api/auto/genres", BodyKind::none, plain_route(auto_genres_handler)},
        {"POST", "/api/auto/generate-kit", BodyKind::json, json_route<AutoGenerateKitPayload>(auto_generate_kit_handler)},
        {"GET", "/api/auto/image-models", BodyKind::none, plain_route(auto_image_models_handler)},
        {"POST", "/api/auto/generate-image", BodyKind::json, json_route<AutoGenerateImagePayload>(auto_generate_image_handler)},
        {"POST", "/api/auto/apply-custom-image", BodyKind::json, json_route<AutoApplyCustomImagePayload>(auto_apply_custom_image_handler)},
        {"POST", "/api/auto/export-to-mpc", BodyKind::json, json_route<AutoExportToMpcPayload>(auto_export_to_mpc_handler)},
        {"POST", "/api/audio/waveform-data", BodyKind::json, json_route<WaveformQuery>(audio_waveform_handler)},
        {"POST", "/api/auto/chop-loop", BodyKind::json, json_route<AutoChopLoopPayload>(auto_chop_loop_handler)},
        {"POST", "/api/auto/export-keygroup", BodyKind::json, json_route<AutoExportKeygroupPayload>(auto_export_keygroup_handler)},
        {"POST", "/api/loop/analyze-transients", BodyKind::json, json_route<LoopAnalyzeTransientsRequest>(loop_analyze_transients_handler)},
        {"POST", "/api/loop/extract-transient", BodyKind::json, json_route<LoopExtractTransientRequest>(loop_extract_transient_handler)},
        {"GET", "/api/duplicates/scan-library", BodyKind::none, plain_route(duplicates_scan_library_handler)},
        {"POST", "/api/duplicates/scan-kit", BodyKind::json, json_route<ScanKitDuplicatesRequest>(duplicates_scan_kit_handler)},
        {"GET", "/api/duplicates/tweak-vibes", BodyKind::none, plain_route(duplicates_tweak_vibes_handler)},
        {"POST", "/api/duplicates/tweak-morph", BodyKind::json, json_route<TweakDuplicateRequest>(duplicates_tweak_morph_handler)},
        {"POST", "/api/duplicates/resolve", BodyKind::json, json_route<ResolveDuplicateRequest>(duplicates_resolve_handler)},
        {"POST", "/api/vault/sync", BodyKind::json, json_route<VaultSyncRequest>(vault_sync_handler)},
        {"GET", "/api/vault/info", BodyKind::none, plain_route(vault_info_handler)},
        {"POST", "/api/mcp", BodyKind::any_json, any_json_route(mcp_rpc_handler)},
        {"GET", "/api/pad-presets", BodyKind::none, plain_route(pad_presets_list_handler)},
        {"POST", "/api/pad-presets", BodyKind::json, json_route<PadTopographyPreset>(pad_presets_save_handler)},
        {"DELETE", "/api/pad-presets/:id", BodyKind::none, path_id_route(pad_presets_delete_handler)},
        {"GET", "/api/pad-presets/active", BodyKind::none, plain_route(pad_presets_get_active_handler)},
        {"POST", "/api/pad-presets/active", BodyKind::json, json_route<SetActivePresetPayload>(pad_presets_set_active_handler)},
        {"GET", "/api/midi/devices", BodyKind::none, plain_route(midi_devices_handler)},
        {"POST", "/api/midi/select", BodyKind::json, json_route<MidiSelectPayload>(midi_select_handler)},
        {"GET", "/api/midi/poll", BodyKind::none, query_route<MidiPollQuery>(midi_poll_handler)},
        {"GET", "/api/midi/events", BodyKind::none, midi_events_sse_handler},
        {"GET", "/api/mpc-310/detect-removable-drives", BodyKind::none, plain_route(mpc_detect_removable_drives_handler)},
        {"POST", "/api/mpc-310/sync-to-drive", BodyKind::json, json_route<SyncToDriveRequest>(mpc_sync_to_drive_handler)},
        {"POST", "/api/enhancer/generate-round-robin", BodyKind::json, json_route<RoundRobinRequest>(enhancer_generate_round_robin_handler)},
        {"POST", "/api/auto/batch-produce-pack", BodyKind::json, json_route<BatchProducePackPayload>(auto_batch_produce_pack_handler)},
        {"GET", "/api/session/boot-id", BodyKind::none, plain_route(session_boot_id_handler)},
    };
}

}  // namespace tessaloom
