/*
 * Turns a list of dropped paths into the audio files found in them, and formats a log record from
 * such a list. collect_dropped_audio_files classifies each path with kind_of, sends folders to
 * walk_folder and puts files straight to the extension test; both routes append to one vector, so
 * results keep the drop order. Failures become EntryKind::other or an empty listing, so callers
 * see no error.
 */
#include "platform/drop_walker.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <utility>

#include "base/unicode_text.h"

namespace tessaloom::platform {

namespace {

// Trailing slashes go first, so "/music/a.wav/" yields "a.wav". The size check stops a lone "/"
// from being stripped; its name then comes out empty.
std::string_view file_name_of(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Folds only `a`, so `b` must already be lower case: ("WAV", "wav") matches, ("wav", "WAV") does
// not.
bool is_ascii_case_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != b[i]) {
            return false;
        }
    }
    return true;
}

std::string join_path(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    if (joined.empty() || joined.back() != '/') {
        joined.push_back('/');
    }
    joined.append(name);
    return joined;
}

enum class EntryKind { file, folder, other };

// Follows a link only to learn what it points at; `follow` is false for the entries inside a
// walked folder so that a link to a folder is never entered.
EntryKind kind_of(const std::string& path, bool follow) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return EntryKind::other;
    }
    // lstat described the link itself; stat now overwrites `info` with the target, so the tests
    // below judge what the link leads to.
    if (S_ISLNK(info.st_mode)) {
        if (::stat(path.c_str(), &info) != 0) {
            return EntryKind::other;  // dangling link
        }
        if (S_ISREG(info.st_mode)) {
            return EntryKind::file;
        }
        return follow && S_ISDIR(info.st_mode) ? EntryKind::folder : EntryKind::other;
    }
    if (S_ISREG(info.st_mode)) {
        return EntryKind::file;
    }
    return S_ISDIR(info.st_mode) ? EntryKind::folder : EntryKind::other;
}

// The listing of one folder, read to the end and closed before any sub-folder is entered, so a
// deep tree never holds more than one folder handle open.
std::vector<std::pair<std::string, unsigned char>> list_folder(const std::string& folder) {
    std::vector<std::pair<std::string, unsigned char>> entries;
    DIR* handle = ::opendir(folder.c_str());
    if (handle == nullptr) {
        return entries;  // unreadable: skipped without a message
    }
    while (const dirent* entry = ::readdir(handle)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // The name is copied because readdir may reuse its entry on the next call and closedir
        // frees it.
        entries.emplace_back(std::string(name), entry->d_type);
    }
    ::closedir(handle);
    return entries;
}

void walk_folder(const std::string& folder, std::vector<std::string>& accepted) {
    // Explicit stack of pending listings: depth first, each folder's entries in listing order,
    // a sub-folder's contents right after the sub-folder itself.
    struct Frame {
        std::string path;
        std::vector<std::pair<std::string, unsigned char>> entries;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({folder, list_folder(folder), 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        // Also true at once for an empty or unreadable folder, whose listing has no entries.
        if (frame.next == frame.entries.size()) {
            stack.pop_back();
            continue;
        }
        // `next` moves on before any descent, so once the sub-folder's frame is popped the parent
        // resumes at the following entry.
        const auto& [name, type] = frame.entries[frame.next++];
        std::string path = join_path(frame.path, name);
        EntryKind kind = EntryKind::other;
        switch (type) {
            case DT_REG: kind = EntryKind::file; break;
            case DT_DIR: kind = EntryKind::folder; break;
            // Some file systems report no type in the listing, so the path itself is examined.
            // Passing false turns a link to a folder into `other`, which keeps a link to a parent
            // folder from looping the walk.
            case DT_LNK:
            case DT_UNKNOWN: kind = kind_of(path, false); break;
            default: kind = EntryKind::other; break;
        }
        if (kind == EntryKind::folder) {
            auto entries = list_folder(path);
            stack.push_back({std::move(path), std::move(entries), 0});  // invalidates `frame`
        } else if (kind == EntryKind::file && has_accepted_drop_extension(path)) {
            accepted.push_back(unicode::to_valid_utf8(path));
        }
    }
}

void append_escaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char buffer[12];
                    std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
                    out += buffer;
                } else {
                    out.push_back(c);
                }
        }
    }
}

}  // namespace

bool has_accepted_drop_extension(std::string_view path) {
    const std::string_view name = file_name_of(path);
    const auto dot = name.rfind('.');
    // "Kick.01.WAV" has its last dot at index 7 and gives "WAV". A name ending in a dot passes
    // here with an empty extension, which matches nothing in the list.
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    const std::string_view extension = name.substr(dot + 1);
    for (const std::string_view accepted : drop_audio_extensions) {
        // Any non-ASCII byte fails the comparison, so an extension that is not valid UTF-8 is
        // refused like an empty one.
        if (is_ascii_case_equal(extension, accepted)) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> collect_dropped_audio_files(const std::vector<std::string>& dropped_paths) {
    std::vector<std::string> accepted;
    for (const std::string& path : dropped_paths) {
        // Passing true lets a dropped link to a folder be walked; the paths found then start with
        // the link's own path, not its target's.
        const EntryKind kind = kind_of(path, true);
        if (kind == EntryKind::folder) {
            walk_folder(path, accepted);
        } else if (kind == EntryKind::file && has_accepted_drop_extension(path)) {
            accepted.push_back(unicode::to_valid_utf8(path));
        }
    }
    return accepted;
}

// An empty list still gives a line, ending in "(count=0): []".
std::string drop_log_line(const std::vector<std::string>& accepted_paths) {
    std::string line = "[drag-drop] Native dropped audio files (count=" + std::to_string(accepted_paths.size()) + "): [";
    for (std::size_t i = 0; i < accepted_paths.size(); ++i) {
        if (i > 0) {
            line += ", ";
        }
        line.push_back('"');
        append_escaped(line, accepted_paths[i]);
        line.push_back('"');
    }
    line.push_back(']');
    return line;
}

}  // namespace tessaloom::platform
