#pragma once
// What a drop of files and folders onto the window yields: the audio files it holds, with dropped
// folders searched through, and the one standard-output line that records each drop.
//
// Pure functions of the file system; the window shell runs the walk on a worker thread so that a
// large dropped tree never freezes the window.
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom::platform {

// Extensions a drop accepts, compared with the file name's extension in lower case.
inline constexpr std::string_view drop_audio_extensions[] = {"wav", "mp3", "aif", "aiff", "flac", "ogg", "snd"};

// The extension is the text after the last dot of the file name (the last path component, never
// the target of a symbolic link). A name without a dot, or whose only dot is its first character
// (".wav"), has none; "._x.wav" has "wav". An extension that is not valid UTF-8 is never accepted.
bool has_accepted_drop_extension(std::string_view path);

// Walks the dropped paths in the order given and returns the accepted audio files as text
// (invalid UTF-8 replaced by U+FFFD). A folder, or a link to one, is walked depth first in the
// order the file system lists each folder; links found inside are never followed into folders,
// but a link to a file counts as a file. Unreadable entries and missing paths are skipped.
// Nothing is deduplicated: a folder and a file inside it both dropped give that file twice.
std::vector<std::string> collect_dropped_audio_files(const std::vector<std::string>& dropped_paths);

// "[drag-drop] Native dropped audio files (count=N): [\"/a.wav\", \"/b.flac\"]" — each path in
// double quotes with quotes and backslashes escaped (and control characters, so the record stays
// on one line); no trailing line break.
std::string drop_log_line(const std::vector<std::string>& accepted_paths);

}  // namespace tessaloom::platform
