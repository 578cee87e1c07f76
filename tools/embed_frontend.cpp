// Build-time tool: compresses every file of the built page (frontend/dist) with Brotli into a C++
// table for src/embedded/embedded_assets.h. Usage: tessaloom_embed_frontend <dist folder> <output .cpp>.
// A missing dist folder gives an empty table, so the engine builds before the page does.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct PageFile {
    std::string key;  // path under the page's origin, "/" separated, no leading "/"
    std::vector<unsigned char> bytes;
};

std::string content_type_for(const std::string& key) {
    static const std::map<std::string, std::string> types = {
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".svg", "image/svg+xml"},
        {".ico", "image/vnd.microsoft.icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".txt", "text/plain"},
        {".wasm", "application/wasm"},
    };
    const auto dot = key.rfind('.');
    const auto slash = key.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string extension = key.substr(dot);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (const auto found = types.find(extension); found != types.end()) return found->second;
    }
    return "application/octet-stream";
}

bool read_file(const fs::path& path, std::vector<unsigned char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool compress(const std::vector<unsigned char>& input, std::vector<unsigned char>& output) {
    output.resize(BrotliEncoderMaxCompressedSize(input.size()) + 16);
    std::size_t size = output.size();
    const int ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                         input.size(), input.data(), &size, output.data());
    if (!ok) return false;
    output.resize(size);
    return true;
}

// Octal escapes cannot run into a following digit the way hexadecimal escapes do.
std::string cpp_string_literal(const std::string& text) {
    std::string literal = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\' || c == '?' || c < 0x20 || c >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03o", c);
            literal += escaped;
        } else {
            literal += static_cast<char>(c);
        }
    }
    return literal + "\"";
}

std::string generate(const std::vector<PageFile>& files, std::string& error) {
    std::ostringstream out;
    out << "// Generated from frontend/dist by tessaloom_embed_frontend. Do not edit.\n"
        << "#include \"embedded/embedded_assets.h\"\n\n"
        << "namespace tessaloom::embedded {\n";
    if (files.empty()) {
        out << "\nconst EmbeddedFile* embedded_files() { return nullptr; }\n"
            << "std::size_t embedded_file_count() { return 0; }\n\n"
            << "}  // namespace tessaloom::embedded\n";
        return out.str();
    }
    out << "namespace {\n\n";
    std::vector<std::size_t> compressed_sizes;
    for (std::size_t index = 0; index < files.size(); ++index) {
        std::vector<unsigned char> compressed;
        if (!compress(files[index].bytes, compressed)) {
            error = "Brotli compression failed for " + files[index].key;
            return {};
        }
        compressed_sizes.push_back(compressed.size());
        out << "const unsigned char file_" << index << "[] = {";
        for (std::size_t i = 0; i < compressed.size(); ++i) {
            if (i % 20 == 0) out << "\n   ";
            out << ' ' << static_cast<unsigned>(compressed[i]) << ',';
        }
        out << "\n};\n\n";
    }
    out << "const EmbeddedFile files[] = {\n";
    for (std::size_t index = 0; index < files.size(); ++index) {
        out << "    {" << cpp_string_literal(files[index].key) << ", file_" << index << ", "
            << compressed_sizes[index] << ", " << files[index].bytes.size() << ", "
            << cpp_string_literal(content_type_for(files[index].key)) << "},\n";
    }
    out << "};\n\n}  // namespace\n\n"
        << "const EmbeddedFile* embedded_files() { return files; }\n"
        << "std::size_t embedded_file_count() { return " << files.size() << "; }\n\n"
        << "}  // namespace tessaloom::embedded\n";
    return out.str();
}

// Leaves an identical file untouched so that the engine library is not rebuilt for nothing.
bool write_if_changed(const fs::path& path, const std::string& text) {
    std::ifstream existing(path, std::ios::binary);
    if (existing) {
        const std::string current((std::istreambuf_iterator<char>(existing)), std::istreambuf_iterator<char>());
        if (current == text) return true;
    }
    existing.close();
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        out.flush();
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <dist folder> <output .cpp>\n", argv[0]);
        return 2;
    }
    const fs::path dist = argv[1];
    const fs::path output = argv[2];

    std::vector<PageFile> files;
    std::error_code ec;
    if (fs::is_directory(dist, ec)) {
        for (auto it = fs::recursive_directory_iterator(dist, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            PageFile file;
            file.key = fs::relative(it->path(), dist).generic_string();
            if (!read_file(it->path(), file.bytes)) {
                std::fprintf(stderr, "cannot read %s\n", it->path().c_str());
                return 1;
            }
            files.push_back(std::move(file));
        }
        if (ec) {
            std::fprintf(stderr, "cannot list %s: %s\n", dist.c_str(), ec.message().c_str());
            return 1;
        }
    }
    std::sort(files.begin(), files.end(), [](const PageFile& a, const PageFile& b) { return a.key < b.key; });

    std::string error;
    const std::string text = generate(files, error);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    fs::create_directories(output.parent_path(), ec);
    if (!write_if_changed(output, text)) {
        std::fprintf(stderr, "cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
