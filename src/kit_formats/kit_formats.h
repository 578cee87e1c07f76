#pragma once
// Portable kit packages for the other kit destinations: the requests shared by the HTTP routes
// and the headless conversion, and the two operations.
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "kit_formats/format_catalog.h"
#include "records/record_codec.h"

namespace tessaloom {

struct ExportRequest {
    std::string format_id;
    std::string kit_name;
    std::string output_dir;
    std::vector<std::string> sample_paths;

    static auto fields() {
        using Self = ExportRequest;
        return records::record<Self>("ExportRequest", records::field("format_id", &Self::format_id),
                                     records::field("kit_name", &Self::kit_name),
                                     records::default_field("output_dir", &Self::output_dir, std::string()),
                                     records::field("sample_paths", &Self::sample_paths));
    }
};

struct ImportRequest {
    std::string source_dir;

    static auto fields() {
        using Self = ImportRequest;
        return records::record<Self>("ImportRequest", records::field("source_dir", &Self::source_dir));
    }
};

// Writes the portable package of the requested destination and describes it, or says why not:
// {"status":"success","output_folder","format_id","delivery","native_preset","sample_count",
// "instructions"}. All or nothing: the package is built in a hidden staging folder inside the
// output folder and renamed into place; on any failure the staging folder is removed. Sources
// are only read. Blocking (seconds for long kits); no shared state, so exports may run at once.
Result<Json> export_kit(const ExportRequest& request);

// Reads a kit package (its kit.json), an MPC kit folder with one .xtd track file, or any folder
// of WAV/AIFF files, and describes it: {"status":"success","kit_name","format_id",
// "sample_paths"}. Only reads; every listed path is canonical and inside the chosen folder.
// Blocking; no shared state.
Result<Json> import_folder(const std::string& source_dir);

}  // namespace tessaloom
