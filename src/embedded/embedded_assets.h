#pragma once
// The page files compiled into the executable. The table itself is generated at build time from
// frontend/dist (see cmake/embed_frontend.cmake); entries are Brotli-compressed.
#include <cstddef>
#include <cstdint>

namespace tessaloom::embedded {

struct EmbeddedFile {
    const char* path;           // path under the page's origin, without the leading "/"
    const unsigned char* data;  // Brotli-compressed bytes
    std::size_t size;           // compressed size
    std::size_t original_size;  // size after decompression
    const char* content_type;
};

const EmbeddedFile* embedded_files();
std::size_t embedded_file_count();

}  // namespace tessaloom::embedded
