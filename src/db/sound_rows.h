#pragma once
// Rebuilding a SampleInfo from a stored sounds row. Shared by the listings of the db module.
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Statement.h>

#include "sample_info.h"

namespace tessaloom {

// The 15 stored columns, in the order sample_info_from_row reads them.
inline constexpr const char* sound_columns_sql =
    "filepath, filename, category_heuristic, perc_type, duration, bpm, note, pitch_hz, brightness, "
    "peak_db, rms_db, rating, tags, sample_type, folder_path";
// The same columns with NULL in place of the tags and the folder, which then read as absent.
inline constexpr const char* sound_columns_without_tags_and_folder_sql =
    "filepath, filename, category_heuristic, perc_type, duration, bpm, note, pitch_hz, brightness, "
    "peak_db, rms_db, rating, NULL, sample_type, NULL";

// Reads the current row of a statement that selected sound_columns_sql first. None when a column
// the record cannot do without is unreadable (NULL, another storage class, invalid UTF-8, an
// integer out of range); the others fall back to their column defaults or to absent. Fields
// that are not stored read as 44100 Hz, 2 channels, 16 bits and no kit placement.
std::optional<SampleInfo> sample_info_from_row(const SQLite::Statement& row);

// The stored tags text as a list: split at commas, pieces trimmed of white space, empty pieces
// dropped. An empty text gives no list at all; a text of commas and blanks an empty list.
std::optional<std::vector<std::string>> tags_from_text(const std::string& text);

}  // namespace tessaloom
