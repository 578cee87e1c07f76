#pragma once
// Portable kit packages for the other kit destinations: the requests shared by the HTTP routes
// and the headless conversion, and the two operations.
#include <string>
#include <vector>

#include "json.h"
#include "records/record_codec.h"
#include "result.h"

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

// Writes the portable package of the requested destination and describes it, or says why not.
Result<Json> export_kit(const ExportRequest& request);
// Reads a kit or sample folder and describes its ordered sample list, or says why not.
Result<Json> import_folder(const std::string& source_dir);

}  // namespace tessaloom
