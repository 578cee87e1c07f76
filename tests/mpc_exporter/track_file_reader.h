/*
 * Loads a track file into one struct that keeps the result of each stage, so a test can check
 * bytes, text, header or parsed document. read_track_file drives the chain: read_file_bytes,
 * gunzip, splitting off the header lines, then parsing the rest. A file that cannot be opened, a
 * bad stream or a missing header line throws, which stops the chain at the stage that failed.
 */
#pragma once
// Reads an MPC track file back the way the MPC and our own importers do: gunzip, five header
// lines, then one JSON document. Independent of the writer: zlib for the stream, nlohmann for
// the JSON.
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

#include "base/json.h"

namespace tessaloom::test {

struct TrackFileContents {
    std::string raw;                          // the file's bytes
    std::string text;                         // decompressed
    std::array<std::string, 5> header_lines;  // "ACVS", version, "SerialisableTrackData", "json", "Windows"
    std::string json_text;
    Json document;
};

inline std::string read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string gunzip(const std::string& compressed) {
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format.
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw std::runtime_error("inflateInit2");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::string out;
    std::vector<char> chunk(1 << 16);
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        // avail_out is the unused part of the chunk, so the difference is what this round
        // produced.
        out.append(chunk.data(), chunk.size() - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    // The stream must end exactly where the input does: a truncated file never reaches
    // Z_STREAM_END, and bytes after the trailer leave avail_in above 0.
    const bool complete = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!complete) throw std::runtime_error("gzip stream incomplete or followed by garbage");
    return out;
}

inline TrackFileContents read_track_file(const std::filesystem::path& path) {
    TrackFileContents contents;
    contents.raw = read_file_bytes(path);
    contents.text = gunzip(contents.raw);
    std::size_t position = 0;
    for (auto& line : contents.header_lines) {
        const std::size_t end = contents.text.find('\n', position);
        if (end == std::string::npos) throw std::runtime_error("header line missing");
        line = contents.text.substr(position, end - position);
        // Steps past the newline, so after the fifth line position is where the JSON begins.
        position = end + 1;
    }
    contents.json_text = contents.text.substr(position);
    contents.document = Json::parse(contents.json_text);
    return contents;
}

inline std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

}  // namespace tessaloom::test
