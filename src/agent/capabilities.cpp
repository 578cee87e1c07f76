/*
 * Holds one fixed JSON document that describes the program's skills, HTTP tools, hooks and
 * resource paths, and hands it out either as raw text or as a parsed value. Both forms come from
 * the same constant, so an edit to the literal reaches both, and there is no other state or call
 * order to keep. The compiler sees only a string: a missing comma or bracket still builds and
 * shows up when the text is parsed. Schema paths appear under a tool and again in the resources
 * list, and no code here compares the two, so a renamed schema has to be changed in both places.
 */
#include "agent/capabilities.h"

namespace tessaloom::agent {

namespace {

// The discovery document, kept in the same pretty form it is maintained in. Non-ASCII text is
// written as \u escapes here; the reply carries the plain characters.
constexpr const char* capabilities_text = R"json({
  "version": 2,
  "name": "Tessaloom drum direction and kit destinations",
  "skills": [
    {
      "id": "drum-direction",
      "resource": "skills/drum-direction.md",
      "runtime": "Included in native LLM selection prompt"
    },
    {
      "id": "kit-formats",
      "resource": "skills/kit-formats.md",
      "runtime": "Included in native LLM selection prompt; executable local HTTP adapters and shared UI export hooks"
    },
    {
      "id": "studio-branding",
      "resource": "skills/studio-branding.md",
      "runtime": "Discoverable identity and UI contract; StudioHeader uses branding.json. Maintainer source edits require rebuild."
    },
    {
      "id": "live-groove",
      "resource": "skills/live-groove.md",
      "runtime": "Native prompt guidance; BeatAuditionBar playback lifecycle and /api/swap-pad adapter"
    },
    {
      "id": "suite-handoff",
      "resource": "skills/suite-handoff.md",
      "runtime": "Inter-suite handoff between Tessaloom, Sample Enhancer, Expansion Builder, and Hardware Standalone MPC Live 3"
    },
    {
      "id": "sample-curation",
      "resource": "skills/sample-curation.md",
      "runtime": "Pre-pad Agent Curator enforcing short_one_shots (~2.0s), extended_samples, loops_and_truncate DSP slicing, and intra-pad/inter-pad anti-clash guards"
    }
  ],
  "tools": [
    {
      "name": "library_stats",
      "method": "GET",
      "path": "/api/library/stats",
      "effect": "read",
      "arguments": {},
      "result": {
        "total_sounds": "integer",
        "fresh_count": "integer"
      }
    },
    {
      "name": "discover_models",
      "method": "POST",
      "path": "/api/models",
      "effect": "read",
      "arguments": {
        "base_url": "string"
      },
      "result": {
        "status": "string",
        "models": "string[]"
      }
    },
    {
      "name": "generate_kit",
      "method": "POST",
      "path": "/api/generate",
      "effect": "curates pads, truncates long samples/loops according to curation_mode, and writes kit to selected output_dir",
      "arguments": {
        "model_name": "string",
        "base_url": "string",
        "vibe": "string?",
        "output_dir": "string",
        "use_library": "boolean?",
        "folder_paths": "string[]?",
        "strict_mode": "boolean?",
        "kit_type": "string?",
        "kit_mode": "string?",
        "curation_mode": "short_one_shots | extended_samples | loops_and_truncate?",
        "max_duration_sec": "number?",
        "include_melodic": "boolean?",
        "include_loops": "boolean?"
      },
      "result": {
        "status": "string?",
        "error": "string?",
        "selected_samples": "SampleInfo[]?",
        "curation_report": "CurationReport?",
        "quality_report": "KitQualityReport?"
      }
    },
    {
      "name": "curate_kit",
      "method": "POST",
      "path": "/api/agent/curate-kit",
      "effect": "Audits and repairs intra-pad/inter-pad instrument clashes, harmonic dissonance, and sample durations before pad assignment and export",
      "arguments": {
        "selected_samples": "SampleInfo[]",
        "quadrant_samples": "SampleInfo[] optional",
        "curation_mode": "short_one_shots | extended_samples | loops_and_truncate optional",
        "max_duration_sec": "number optional (default 2.0)",
        "kit_name": "string optional",
        "output_dir": "string optional",
        "kit_mode": "string optional"
      },
      "result": {
        "status": "string",
        "selected_samples": "SampleInfo[]",
        "quadrant_samples": "SampleInfo[]",
        "curation_report": "CurationReport",
        "quality_report": "KitQualityReport"
      },
      "input_schema": "schemas/curate-kit.schema.json",
      "result_schema": "schemas/curate-kit-result.schema.json"
    },
    {
      "name": "auto_genres",
      "method": "GET",
      "path": "/api/auto/genres",
      "effect": "read",
      "arguments": {},
      "result": {
        "status": "string",
        "genres": "GenreInfo[]"
      }
    },
    {
      "name": "list_kit_formats",
      "method": "GET",
      "path": "/api/kit-formats",
      "effect": "read",
      "arguments": {},
      "result": {
        "status": "string",
        "formats": "KitFormat[]"
      }
    },
    {
      "name": "import_kit_folder",
      "method": "POST",
      "path": "/api/kit-formats/import",
      "effect": "read chosen local folder",
      "arguments": {
        "source_dir": "string"
      },
      "result": {
        "status": "string",
        "kit_name": "string?",
        "format_id": "string?",
        "sample_paths": "string[]?",
        "message": "string?"
      },
      "input_schema": "schemas/kit-format-import.schema.json",
      "result_schema": "schemas/kit-format-result.schema.json"
    },
    {
      "name": "export_kit_format",
      "method": "POST",
      "path": "/api/kit-formats/export",
      "effect": "writes a fresh kit folder under output_dir; preserves source files",
      "arguments": {
        "format_id": "registered format ID",
        "kit_name": "string",
        "sample_paths": "ordered string[] (1\u2013128; MPC up to 16)",
        "output_dir": "string (empty uses default)"
      },
      "result": {
        "status": "string",
        "output_folder": "string?",
        "format_id": "string?",
        "delivery": "string?",
        "native_preset": "boolean?",
        "sample_count": "integer?",
        "instructions": "string?",
        "message": "string?"
      },
      "input_schema": "schemas/kit-format-export.schema.json",
      "result_schema": "schemas/kit-format-result.schema.json"
    },
    {
      "name": "read_studio_branding",
      "method": "GET",
      "path": "/api/studio-branding",
      "effect": "read",
      "arguments": {},
      "result": {
        "manufacturer": "string",
        "product": "string",
        "tagline": "string",
        "version": "string",
        "updates_url": "string|null",
        "palette": "object"
      },
      "result_schema": "schemas/studio-branding.schema.json"
    },
    {
      "name": "replace_kit_pad",
      "method": "POST",
      "path": "/api/swap-pad",
      "effect": "Selects a matching replacement and re-exports the kit when kit_name and output_dir are supplied",
      "arguments": {
        "current_samples": "SampleInfo[]",
        "pad_index": "integer 0\u201315",
        "use_library": "boolean",
        "kit_name": "string",
        "output_dir": "string",
        "kit_mode": "standard_16 or mpce_64",
        "quadrant_samples": "SampleInfo[] optional"
      },
      "result": {
        "selected_samples": "SampleInfo[] optional",
        "quadrant_samples": "SampleInfo[] optional",
        "error": "string optional"
      },
      "input_schema": "schemas/replace-kit-pad.schema.json"
    },
    {
      "name": "polish_kit",
      "method": "POST",
      "path": "/api/enhancer/polish-kit",
      "effect": "Applies studio DSP polish (mud cut, resonance notching, transient punch, strict mono sub guard) to all kit samples and updates the MPC program on disk",
      "arguments": {
        "kit_dir": "string",
        "kit_name": "string?",
        "vibe": "string?",
        "strict_mono_sub": "boolean?",
        "samples": "SampleInfo[]",
        "quadrant_samples": "SampleInfo[] optional",
        "target_os": "string optional"
      },
      "result": {
        "status": "string",
        "kit_dir": "string",
        "kit_name": "string",
        "vibe": "string",
        "polished_count": "integer",
        "selected_samples": "SampleInfo[]",
        "message": "string"
      },
      "input_schema": "schemas/polish-kit.schema.json",
      "result_schema": "schemas/polish-kit-result.schema.json"
    },
    {
      "name": "send_suite_handoff",
      "method": "POST",
      "path": "/api/handoff/send",
      "effect": "Transfers kits and sample batches between Tessaloom, Sample Enhancer, and Expansion Builder suites",
      "arguments": {
        "source_suite": "string",
        "target_suite": "string",
        "payload_type": "string",
        "title": "string",
        "author": "string optional",
        "kit_name": "string optional",
        "vibe": "string optional",
        "files": "HandoffItem[]"
      },
      "result": {
        "status": "string",
        "handoff": "HandoffPayload",
        "message": "string optional"
      },
      "input_schema": "schemas/handoff-send.schema.json",
      "result_schema": "schemas/handoff-result.schema.json"
    },
    {
      "name": "apply_custom_artwork",
      "method": "POST",
      "path": "/api/builder/apply-artwork",
      "effect": "Center-crops user image to 1:1 square, resizes to 1000x1000 JPEG quality 92, and saves to artwork staging path",
      "arguments": {
        "source_path": "string",
        "identifier": "string optional"
      },
      "result": {
        "status": "string",
        "artwork_path": "string",
        "width": "integer",
        "height": "integer"
      },
      "input_schema": "schemas/builder-apply-artwork.schema.json",
      "result_schema": "schemas/builder-artwork-result.schema.json"
    },
    {
      "name": "generate_custom_artwork",
      "method": "POST",
      "path": "/api/builder/generate-artwork",
      "effect": "Generates 1000x1000 square artwork from user prompt using local AI models (SD WebUI, ComfyUI, Local API) or studio graphic engine",
      "arguments": {
        "prompt": "string",
        "negative_prompt": "string optional",
        "engine": "string optional",
        "model": "string optional",
        "server_url": "string optional",
        "identifier": "string optional"
      },
      "result": {
        "status": "string",
        "artwork_path": "string",
        "engine": "string",
        "width": "integer",
        "height": "integer"
      },
      "input_schema": "schemas/builder-generate-artwork.schema.json",
      "result_schema": "schemas/builder-artwork-result.schema.json"
    },
    {
      "name": "detect_image_engines",
      "method": "GET",
      "path": "/api/auto/image-models",
      "effect": "read",
      "arguments": {},
      "result": {
        "status": "string",
        "engines": "object"
      }
    },
    {
      "name": "download_kit",
      "method": "GET",
      "path": "/api/download-kit",
      "effect": "Syncs kit schema, copies the kit folder and builds <KitName>.zip directly into ~/Downloads, and reveals it in Finder",
      "arguments": {
        "kit_dir": "string"
      },
      "result": {
        "status": "string",
        "kit_name": "string",
        "download_folder": "string",
        "zip_path": "string",
        "message": "string"
      }
    }
  ],
  "hooks": [
    {
      "event": "before_selection",
      "handler": "LlmClient::generate_kit",
      "action": "Inject drum-direction instructions"
    },
    {
      "event": "before_pad_assignment",
      "handler": "curate_kit_before_export",
      "action": "Enforce sample curation mode (short_one_shots <=2.0s, extended_samples, loops_and_truncate), prevent intra-pad instrument/harmonic/sub clashes, and auto-truncate long samples with cosine fade-out before export"
    },
    {
      "event": "before_export",
      "handler": "generate_kit_handler",
      "action": "Validate 16 distinct selections; audit cohesion; reject strict failures before writing"
    },
    {
      "event": "after_selection",
      "handler": "GenerationWizard",
      "action": "Show quality report and audition/rating/swap controls"
    },
    {
      "event": "before_selection",
      "handler": "LlmClient::generate_kit",
      "action": "Inject kit-format capabilities and compatibility limits"
    },
    {
      "event": "destination_changed",
      "handler": "KitFormatProvider",
      "action": "Share selected format across views and persist local preference"
    },
    {
      "event": "before_format_export",
      "handler": "kit_formats::export_kit",
      "action": "Validate audio and resource limits, convert without editing sources; stage output"
    },
    {
      "event": "after_format_export",
      "handler": "KitFormatExport",
      "action": "Show actual delivery mode and output folder; invalidate stale result when kit changes"
    },
    {
      "event": "on_import_kit_folder",
      "handler": "kit_formats::import_folder",
      "action": "Restore manifest sample ordering and reject missing/outside-folder references"
    },
    {
      "event": "open_studio_hub",
      "handler": "StudioHeader",
      "action": "Open accessible modal, load actual capabilities on About, show configured links or explicit unavailable notices"
    },
    {
      "event": "groove_preview_mount",
      "handler": "BeatAuditionBar",
      "action": "Own one transport; update callbacks without stopping on rerender"
    },
    {
      "event": "kit_samples_changed",
      "handler": "BeatAuditionBar",
      "action": "Decode replacement samples, then swap live references while preserving transport position"
    },
    {
      "event": "groove_stop",
      "handler": "BeatAuditionBar",
      "action": "Invalidate pending start, cancel sequencer and stop groove voices"
    },
    {
      "event": "on_polish_kit_in_place",
      "handler": "GenerationWizard",
      "action": "Polishes active kit samples with DSP mastering and re-exports MPC Live 3 program in-place"
    },
    {
      "event": "on_handoff_to_enhancer",
      "handler": "SampleEnhancer",
      "action": "Loads active kit samples for deep frequency and transient sculpting"
    },
    {
      "event": "on_return_polished_kit",
      "handler": "GenerationWizard",
      "action": "Updates kit pads and live pad engine with returned polished samples"
    },
    {
      "event": "on_handoff_to_builder",
      "handler": "ExpansionBuilder",
      "action": "Packages kit into standalone MPC Live 3 expansion collection with artwork and browser metadata"
    }
  ],
  "host_only_references": [
    "shell",
    "browser",
    "image generation"
  ],
  "discovery": "/api/agent/capabilities",
  "resources": [
    "formats.json",
    "schemas/kit-format-export.schema.json",
    "schemas/kit-format-import.schema.json",
    "schemas/kit-format-result.schema.json",
    "branding.json",
    "schemas/studio-branding.schema.json",
    "schemas/replace-kit-pad.schema.json",
    "schemas/polish-kit.schema.json",
    "schemas/polish-kit-result.schema.json",
    "schemas/handoff-send.schema.json",
    "schemas/handoff-result.schema.json",
    "schemas/builder-apply-artwork.schema.json",
    "schemas/builder-generate-artwork.schema.json",
    "schemas/builder-artwork-result.schema.json",
    "schemas/curate-kit.schema.json",
    "schemas/curate-kit-result.schema.json"
  ],
  "adapter_sources": [
    {
      "resource": "adapters/kit-format-export.md",
      "source": "src/kit_formats/kit_export.cpp"
    },
    {
      "resource": "adapters/kit-format-import.md",
      "source": "src/kit_formats/kit_import.cpp"
    },
    {
      "resource": "adapters/native-entry.md",
      "source": "src/main.cpp"
    },
    {
      "resource": "adapters/mpc-kit-package.md",
      "source": "src/mpc_exporter/kit_package.cpp"
    },
    {
      "resource": "adapters/mpc-programs.md",
      "source": "src/mpc_exporter/legacy_program.cpp"
    },
    {
      "resource": "adapters/export-names.md",
      "source": "src/kit_formats/export_names.cpp"
    },
    {
      "resource": "adapters/groove-engine.md",
      "source": "frontend/src/kit-making/grooves.ts"
    },
    {
      "resource": "adapters/beat-audition-bar.md",
      "source": "frontend/src/kit-making/GroovePlayer.tsx"
    },
    {
      "resource": "adapters/pad-engine.md",
      "source": "frontend/src/kit-making/padEngine.ts"
    }
  ]
})json";

}  // namespace

std::string_view capabilities_document_text() { return capabilities_text; }

Json capabilities_document() {
    // The stored text is ours and valid; the order-keeping reader keeps its key order.
    return Json::parse(capabilities_text);
}

}  // namespace tessaloom::agent
