#pragma once
// Track files as other programs write them, made without our writer: zlib's own gzip stream
// around a header and nlohmann's compact JSON, and the documents those files hold.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

#include "base/json.h"
#include "support/test_wav.h"

namespace tessaloom::test {

inline const std::string header_16_pads = "ACVS\n0.1.0.956\nSerialisableTrackData\njson\nWindows\n";
inline const std::string header_quadrant = "ACVS\n3.6.0.129\nSerialisableTrackData\njson\nWindows\n";

inline std::string gzip_bytes(const std::string& text) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline void write_gzip_track(const std::filesystem::path& path, const std::string& header, const Json& document) {
    write_bytes(path, gzip_bytes(header + document.dump()));
}

// A layer as the MPC 3.10 software writes one: current version, a slice end.
inline Json current_layer(const std::string& file, const std::string& name = "") {
    return Json{{"active", true},
                {"sampleName", name.empty() ? std::filesystem::path(file).stem().string() : name},
                {"sampleFile", file},
                {"sliceInfo", {{"Start", 0}, {"End", 88199}}},
                {"version", 5}};
}

// An instrument of the current layout holding the given layers.
inline Json current_instrument(std::vector<Json> layers) {
    Json instrument = {{"version", 15}, {"synthSection", Json::object()}, {"articulationType", 0}};
    instrument["layersv"] = Json(std::move(layers));
    return instrument;
}

inline Json track_document(const std::string& kit_name, Json instruments, Json program_version = 2) {
    Json program = {{"name", kit_name}};
    if (!program_version.is_null()) program["version"] = program_version;
    program["drum"] = Json{{"instruments", std::move(instruments)}};
    return Json{{"data", {{"name", kit_name}, {"program", std::move(program)}}}};
}

}  // namespace tessaloom::test
