// Sound records: upsert keeps identity and rating, the listing's row mapping, rating, removal by
// exact folder, and the alternative-sound pick.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "db/database_manager.h"
#include "support/library_fixtures.h"
#include "support/temp_env.h"

namespace tessaloom {
namespace {

using test::exec_sql;
using test::make_database;
using test::make_sample;
using test::query_int;

// Exercises the sound records of DatabaseManager end to end: batches are upserted, rated, listed,
// removed and picked from, and the result is read back through the manager and as raw SQL on the
// same file. Raw SQL also plants column values and triggers, to reach states and failures that the
// manager's own calls would not produce. The two helpers reduce a listing to its paths: all_paths
// keeps the listing's order and folder_paths sorts. The database member is built from the path
// before it, so the member order must stay.
class Sounds : public testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path file = dir / "lib.db";
    DatabaseManager db = make_database(file);

    std::vector<std::string> all_paths() {
        const auto sounds = db.get_all_sounds();
        EXPECT_TRUE(sounds.ok());
        std::vector<std::string> paths;
        for (const SampleInfo& s : sounds.value()) paths.push_back(s.filepath);
        return paths;
    }
    std::vector<std::string> folder_paths(const std::string& folder) {
        // The limit of 1000 is far above what these tests store, so it cuts nothing off. The
        // result is sorted below, which means callers compare the set of rows and not the folder
        // listing's own order.
        const auto sounds = db.get_sounds_by_folder(folder, 1000);
        EXPECT_TRUE(sounds.ok());
        std::vector<std::string> paths;
        for (const SampleInfo& s : sounds.value()) paths.push_back(s.filepath);
        std::sort(paths.begin(), paths.end());
        return paths;
    }
};

TEST_F(Sounds, UpsertKeepsIdRatingAndCreationTimeAndRefreshesTheRest) {
    ASSERT_TRUE(db.upsert_sounds({make_sample("/lib/kick.wav", "Kick")}).ok());
    ASSERT_TRUE(db.rate_sound("/lib/kick.wav", 5, "").ok());
    // Both times are set back to 2001 so that a change shows: after the second upsert created_at
    // must still be the old value and last_scanned_at must not. With the real times, two writes
    // close together could look equal.
    exec_sql(file, "UPDATE sounds SET created_at = '2001-01-01 00:00:00', last_scanned_at = '2001-01-01 00:00:00'");
    const long long id = query_int(file, "SELECT id FROM sounds");

    SampleInfo again = make_sample("/lib/kick.wav", "Snare");
    // A rescan brings a rating of 0, which must not overwrite the 5 the user gave; the other
    // fields set here must replace the stored ones.
    again.rating = 0;
    again.note = "F#";
    again.folder_path = "/lib";
    again.tags = std::nullopt;
    const auto stored = db.upsert_sounds({again});
    ASSERT_TRUE(stored.ok());
    // The returned number counts the records taken, so an update of an existing row counts as 1
    // just like an insert.
    EXPECT_EQ(stored.value(), 1u);

    EXPECT_EQ(query_int(file, "SELECT COUNT(*) FROM sounds"), 1);
    EXPECT_EQ(query_int(file, "SELECT id FROM sounds"), id);
    EXPECT_EQ(query_int(file, "SELECT rating FROM sounds"), 5);
    EXPECT_EQ(test::query_text(file, "SELECT created_at FROM sounds"), "2001-01-01 00:00:00");
    EXPECT_NE(test::query_text(file, "SELECT last_scanned_at FROM sounds"), "2001-01-01 00:00:00");
    const auto sounds = db.get_all_sounds();
    ASSERT_EQ(sounds.value().size(), 1u);
    EXPECT_EQ(sounds.value()[0].category_heuristic, "Snare");
    EXPECT_EQ(sounds.value()[0].note, "F#");
    EXPECT_EQ(sounds.value()[0].folder_path, "/lib");
    EXPECT_FALSE(sounds.value()[0].tags.has_value());
    EXPECT_EQ(sounds.value()[0].rating, 5);
}

TEST_F(Sounds, NewRowTakesTheRecordsRatingAndSamePathTwiceKeepsOneRow) {
    SampleInfo first = make_sample("/lib/a.wav");
    first.rating = 3;
    SampleInfo second = make_sample("/lib/a.wav", "Bass");
    // The first record inserts the row with rating 3; the second meets the same path within the
    // batch and acts as an update, so the category becomes Bass while the rating stays.
    ASSERT_TRUE(db.upsert_sounds({first, second}).ok());
    EXPECT_EQ(query_int(file, "SELECT COUNT(*) FROM sounds"), 1);
    EXPECT_EQ(query_int(file, "SELECT rating FROM sounds"), 3);
    EXPECT_EQ(test::query_text(file, "SELECT category_heuristic FROM sounds"), "Bass");
}

TEST_F(Sounds, BatchIsAllOrNothing) {
    // The trigger refuses the third insert after two have gone through. The error must carry
    // SQLite's message, and the count of 0 shows that the first two rows were rolled back with it.
    exec_sql(file,
             "CREATE TRIGGER refuse_third BEFORE INSERT ON sounds WHEN NEW.filepath = '/lib/3.wav' "
             "BEGIN SELECT RAISE(ABORT, 'third refused'); END;");
    const auto stored =
        db.upsert_sounds({make_sample("/lib/1.wav"), make_sample("/lib/2.wav"), make_sample("/lib/3.wav")});
    ASSERT_FALSE(stored.ok());
    EXPECT_NE(stored.error().find("third refused"), std::string::npos);
    EXPECT_EQ(query_int(file, "SELECT COUNT(*) FROM sounds"), 0);
    // An empty batch is a success, although the trigger is still in place: no insert happens that
    // could fire it.
    EXPECT_TRUE(db.upsert_sounds({}).ok());
}

TEST_F(Sounds, WrittenRecordReadsBackWithStorageRules) {
    // Absent values do not come back as absent here: pitch returns as 0, the sample type as
    // "one_shot" and the folder as empty text. An empty tag list goes the other way and returns as
    // no tags, and the pad index is not kept with the sound.
    SampleInfo written = make_sample("/lib/x.wav");
    written.duration = 1.2345f;
    written.pitch_hz = std::nullopt;
    written.sample_type = std::nullopt;
    written.folder_path = std::nullopt;
    written.tags = std::vector<std::string>{};
    written.perc_type = "Clap";
    written.pad_index = 3;
    ASSERT_TRUE(db.upsert_sounds({written}).ok());
    const auto sounds = db.get_all_sounds();
    ASSERT_EQ(sounds.value().size(), 1u);
    const SampleInfo& read = sounds.value()[0];
    // Exact equality is meant. A float widens to SQLite's 8-byte real without loss, so narrowing
    // it again must give the same bits.
    EXPECT_EQ(read.duration, 1.2345f);  // bit for bit
    EXPECT_EQ(read.pitch_hz, 0.0f);
    EXPECT_EQ(read.sample_type, "one_shot");
    EXPECT_EQ(read.folder_path, "");
    EXPECT_FALSE(read.tags.has_value());
    EXPECT_EQ(read.perc_type, "Clap");
    EXPECT_EQ(read.sample_rate, 44100u);
    EXPECT_EQ(read.channels, 2);
    EXPECT_EQ(read.bit_depth, 16);
    EXPECT_FALSE(read.pad_index.has_value());
}

// Stored values that the row mapping must survive: each row is written raw, then listed.
struct RowCase {
    const char* name;
    // The text after "UPDATE sounds SET", without a WHERE, so it touches whatever rows exist; the
    // loop makes sure there is just one.
    const char* set_sql;  // applied to the single stored row
    // False means that the row is left out of the listings while the listing call itself still
    // succeeds.
    bool listed;
    // Null for cases that are not listed. It is called once for the full listing and once for the
    // folder listing, so both must map the row alike.
    void (*check)(const SampleInfo&);
};

TEST_F(Sounds, RowMappingSkipsOrDefaultsUnreadableColumns) {
    // Two outcomes are told apart. Columns such as filename, note, category, duration and bpm drop
    // the row when their value has the wrong type or range, whereas brightness, the levels and
    // rating fall back to a default. Bpm must fit an unsigned 32-bit number: 4294967295 is listed,
    // 4294967296 is not. NULL is a plain absence for tags, perc_type, pitch, sample_type and
    // folder_path.
    const std::vector<RowCase> cases = {
        {"tags of commas and blanks", "tags = ' , ,, '", true,
         [](const SampleInfo& s) { ASSERT_TRUE(s.tags.has_value()); EXPECT_TRUE(s.tags->empty()); }},
        {"empty tags", "tags = ''", true, [](const SampleInfo& s) { EXPECT_FALSE(s.tags.has_value()); }},
        {"tags trimmed", "tags = 'kick, punchy ,'", true,
         [](const SampleInfo& s) { EXPECT_EQ(s.tags, (std::vector<std::string>{"kick", "punchy"})); }},
        {"tags with unicode blanks", "tags = char(12288) || 'warm' || char(160) || ',,dark'", true,
         [](const SampleInfo& s) { EXPECT_EQ(s.tags, (std::vector<std::string>{"warm", "dark"})); }},
        {"NULL tags", "tags = NULL", true, [](const SampleInfo& s) { EXPECT_FALSE(s.tags.has_value()); }},
        {"NULL note", "note = NULL", false, nullptr},
        {"NULL filename", "filename = NULL", false, nullptr},
        {"blob category", "category_heuristic = x'4b69636b'", false, nullptr},
        {"invalid UTF-8 filename", "filename = CAST(x'ff6b69636b' AS TEXT)", false, nullptr},
        {"blob filepath", "filepath = x'2f612e776176'", false, nullptr},
        {"blob perc_type", "perc_type = x'436c6170'", false, nullptr},
        {"NULL perc_type", "perc_type = NULL", true, [](const SampleInfo& s) { EXPECT_FALSE(s.perc_type.has_value()); }},
        {"text duration", "duration = 'long'", false, nullptr},
        {"integer duration", "duration = 2", true, [](const SampleInfo& s) { EXPECT_EQ(s.duration, 2.0f); }},
        {"negative bpm", "bpm = -1", false, nullptr},
        {"bpm beyond 32 bits", "bpm = 4294967296", false, nullptr},
        {"largest bpm", "bpm = 4294967295", true, [](const SampleInfo& s) { EXPECT_EQ(s.bpm, 4294967295u); }},
        {"real bpm", "bpm = 120.5", false, nullptr},
        {"NULL pitch", "pitch_hz = NULL", true, [](const SampleInfo& s) { EXPECT_FALSE(s.pitch_hz.has_value()); }},
        {"NULL brightness", "brightness = NULL", true, [](const SampleInfo& s) { EXPECT_EQ(s.brightness, 2000.0f); }},
        {"text peak", "peak_db = 'loud'", true, [](const SampleInfo& s) { EXPECT_EQ(s.peak_db, -0.5f); }},
        {"NULL rms", "rms_db = NULL", true, [](const SampleInfo& s) { EXPECT_EQ(s.rms_db, -12.0f); }},
        {"rating beyond 32 bits", "rating = 4294967296", true, [](const SampleInfo& s) { EXPECT_EQ(s.rating, 0); }},
        {"NULL sample_type", "sample_type = NULL", true,
         [](const SampleInfo& s) { EXPECT_FALSE(s.sample_type.has_value()); }},
        {"empty folder_path", "folder_path = ''", true, [](const SampleInfo& s) { EXPECT_EQ(s.folder_path, ""); }},
        {"NULL folder_path", "folder_path = NULL", true,
         [](const SampleInfo& s) { EXPECT_FALSE(s.folder_path.has_value()); }},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting again from one fresh row keeps a value planted by an earlier case from deciding
        // this one.
        ASSERT_TRUE(db.wipe().ok());
        ASSERT_TRUE(db.upsert_sounds({make_sample("/lib/row.wav")}).ok());
        exec_sql(file, std::string("UPDATE sounds SET ") + c.set_sql);
        const auto all = db.get_all_sounds();
        ASSERT_TRUE(all.ok());
        const auto folder = db.get_sounds_by_folder("/lib", 10);
        ASSERT_TRUE(folder.ok());
        // Tests whether the fragment starts with "filepath", the one case that breaks the path
        // itself. There the full listing must be empty, and of the folder listing no more is asked
        // than that the call succeeds.
        if (std::string(c.set_sql).rfind("filepath", 0) == 0) {
            EXPECT_TRUE(all.value().empty());
            continue;
        }
        ASSERT_EQ(all.value().size(), c.listed ? 1u : 0u);
        ASSERT_EQ(folder.value().size(), c.listed ? 1u : 0u);
        if (c.listed) {
            // The check runs after the size assertion, so there is a first element to read and a
            // function to call.
            c.check(all.value()[0]);
            c.check(folder.value()[0]);
        }
    }
}

TEST_F(Sounds, ListingWithoutTagsAndFolderListsTheSameRows) {
    std::vector<SampleInfo> records;
    for (int i = 0; i < 6; ++i) {
        SampleInfo record = make_sample("/lib/" + std::to_string(i) + ".wav");
        // Every record gets tags and a folder, so the narrow listing really has something to leave
        // out.
        record.tags = std::vector<std::string>{"kick", "tag " + std::to_string(i)};
        record.folder_path = "/lib";
        records.push_back(record);
    }
    ASSERT_TRUE(db.upsert_sounds(records).ok());
    // Unreadable tags and folders are no reason to leave a row out; an unreadable note is.
    exec_sql(file, "UPDATE sounds SET tags = x'ff00', folder_path = CAST(x'ff2f' AS TEXT) WHERE filepath = '/lib/1.wav'");
    exec_sql(file, "UPDATE sounds SET note = NULL WHERE filepath = '/lib/2.wav'");
    exec_sql(file, "UPDATE sounds SET rating = -1 WHERE filepath = '/lib/3.wav'");
    // No write happens between the two listings, so they must report the same version. Of the six
    // rows, 2 drops out for its NULL note and 3 for its negative rating, which leaves 0, 1, 4 and
    // 5.
    const auto all = db.get_all_sounds_versioned();
    const auto narrow = db.get_all_sounds_versioned(DatabaseManager::SoundFields::without_tags_and_folder);
    ASSERT_TRUE(all.ok());
    ASSERT_TRUE(narrow.ok());
    EXPECT_EQ(narrow.value().version, all.value().version);
    ASSERT_EQ(all.value().sounds.size(), 4u);
    ASSERT_EQ(narrow.value().sounds.size(), all.value().sounds.size());
    for (std::size_t i = 0; i < all.value().sounds.size(); ++i) {
        // The full row with tags and folder cleared is what the narrow listing must give at the
        // same position, so this checks the order and the remaining fields together.
        SampleInfo expected = all.value().sounds[i];
        expected.tags.reset();
        expected.folder_path.reset();
        EXPECT_EQ(narrow.value().sounds[i], expected);
    }
}

TEST_F(Sounds, NegativeRatingHidesFromListingButNotFromFolderOrCount) {
    ASSERT_TRUE(db.upsert_sounds({make_sample("/lib/a.wav"), make_sample("/lib/b.wav")}).ok());
    // A rating below zero hides the sound from the full listing alone; a rating of 0 brings it
    // back, as the end of the test shows.
    ASSERT_TRUE(db.rate_sound("/lib/a.wav", -1, "").ok());
    EXPECT_EQ(all_paths(), (std::vector<std::string>{"/lib/b.wav"}));
    EXPECT_EQ(folder_paths("/lib"), (std::vector<std::string>{"/lib/a.wav", "/lib/b.wav"}));
    EXPECT_EQ(db.get_library_stats().value().total_sounds, 2);
    ASSERT_TRUE(db.rate_sound("/lib/a.wav", 0, "").ok());
    EXPECT_EQ(all_paths().size(), 2u);
}

TEST_F(Sounds, ListingIsNewestFirstAndCappedAtFiftyThousand) {
    std::vector<SampleInfo> records;
    // One record more than the cap. Newest first puts 50000.wav, the last one stored, in front;
    // the cut falls on the oldest, 0.wav, so 1.wav comes last.
    records.reserve(50001);
    for (int i = 0; i < 50001; ++i) records.push_back(make_sample("/lib/" + std::to_string(i) + ".wav"));
    ASSERT_TRUE(db.upsert_sounds(records).ok());
    const auto sounds = db.get_all_sounds();
    ASSERT_TRUE(sounds.ok());
    ASSERT_EQ(sounds.value().size(), 50000u);
    EXPECT_EQ(sounds.value().front().filepath, "/lib/50000.wav");
    EXPECT_EQ(sounds.value().back().filepath, "/lib/1.wav");
}

TEST_F(Sounds, RatingWritesOneEventPerCallAndNothingForUnknownPaths) {
    ASSERT_TRUE(db.upsert_sounds({make_sample("/lib/a.wav")}).ok());
    // Rating an unknown path succeeds but must leave no event behind, or style_ratings would hold
    // ratings that belong to no sound.
    ASSERT_TRUE(db.rate_sound("/lib/missing.wav", 4, "x").ok());
    EXPECT_EQ(query_int(file, "SELECT COUNT(*) FROM style_ratings"), 0);
    // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int: its
    // negative would have a wider type, and the braced list needs one common type. The three calls
    // give three events, while the sound keeps the last rating.
    for (int rating : {1, 2147483647, -2147483647 - 1}) ASSERT_TRUE(db.rate_sound("/lib/a.wav", rating, "Trap").ok());
    EXPECT_EQ(query_int(file, "SELECT COUNT(*) FROM style_ratings"), 3);
    EXPECT_EQ(query_int(file, "SELECT rating FROM sounds"), -2147483648LL);
    EXPECT_EQ(test::query_text(file, "SELECT vibe FROM style_ratings ORDER BY id LIMIT 1"), "Trap");
}

TEST_F(Sounds, RatingIsOneTransaction) {
    ASSERT_TRUE(db.upsert_sounds({make_sample("/lib/a.wav")}).ok());
    // The refusal hits the event insert. The sound's rating must then still be 0, which shows that
    // both writes stand or fall together.
    exec_sql(file, "CREATE TRIGGER refuse_events BEFORE INSERT ON style_ratings BEGIN SELECT RAISE(ABORT, 'no events'); END;");
    const DbStatus rated = db.rate_sound("/lib/a.wav", 4, "");
    ASSERT_FALSE(rated.ok());
    EXPECT_NE(rated.error().find("no events"), std::string::npos);
    EXPECT_EQ(query_int(file, "SELECT rating FROM sounds"), 0);
}

TEST_F(Sounds, RemovePathTakesTheFolderLiterally) {
    // Removing /x/Drums must take the first three paths and no others. The rest are near misses: a
    // longer name with a space, an X or a 0 after the text, another case, and the LIKE wildcards
    // "_" and "%". The 0 matters because it follows "/" directly in ASCII, just where a range over
    // the folder's prefix would end.
    const std::vector<std::string> paths = {
        "/x/Drums",            // the folder text itself as a file path
        "/x/Drums/kick.wav",   "/x/Drums/sub/snare.wav", "/x/Drums 2/kick.wav", "/x/DrumsX.wav",
        "/x/drums/kick.wav",   "/x/Drum_/hat.wav",       "/x/DrumA/hat.wav",    "/x/Drum%/hat.wav",
        "/x/Drums0/kick.wav"};
    std::vector<SampleInfo> records;
    for (const auto& p : paths) records.push_back(make_sample(p));
    ASSERT_TRUE(db.upsert_sounds(records).ok());
    ASSERT_TRUE(db.update_checkpoint("/x/Drums", 3, 3, "", "complete").ok());
    ASSERT_TRUE(db.update_checkpoint("/x/Drums 2", 1, 1, "", "complete").ok());

    ASSERT_TRUE(db.remove_path("/x/Drums").ok());
    EXPECT_EQ(db.get_scan_paths().value(), (std::vector<std::string>{"/x/Drums 2"}));
    auto left = all_paths();
    // Sorted by byte value, so "%" comes before "A" and "A" before "_", and capital Drums before
    // lower-case drums.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"/x/Drum%/hat.wav", "/x/DrumA/hat.wav", "/x/Drum_/hat.wav",
                                              "/x/Drums 2/kick.wav", "/x/Drums0/kick.wav", "/x/DrumsX.wav",
                                              "/x/drums/kick.wav"}));

    ASSERT_TRUE(db.remove_path("/x/Drum_").ok());  // "_" is no wildcard
    // Seven rows were left and one goes. Read as a wildcard, "_" would also have taken the DrumA
    // and Drum% folders.
    EXPECT_EQ(all_paths().size(), 6u);
    ASSERT_TRUE(db.remove_path("/x/Drums 2/").ok());  // a trailing separator names the same folder's files
    EXPECT_EQ(all_paths().size(), 5u);
}

TEST_F(Sounds, RemovePathWithEmptyOrBlankTextRemovesNothing) {
    ASSERT_TRUE(db.upsert_sounds({make_sample("relative.wav"), make_sample("/abs/a.wav")}).ok());
    // A checkpoint row with empty text is stored on purpose: even an exact match on the empty path
    // must not remove it. An empty folder used as a prefix would match both sounds.
    ASSERT_TRUE(db.update_checkpoint("", 0, 0, "", "complete").ok());
    for (const char* blank : {"", "  ", "\t"}) ASSERT_TRUE(db.remove_path(blank).ok());
    EXPECT_EQ(all_paths().size(), 2u);
    EXPECT_EQ(db.get_scan_paths().value().size(), 1u);
}

TEST_F(Sounds, RemovePathWithTrailingBlankLeavesTheStoredFolder) {
    ASSERT_TRUE(db.upsert_sounds({make_sample("/x/Drums/kick.wav")}).ok());
    ASSERT_TRUE(db.update_checkpoint("/x/Drums", 1, 1, "", "complete").ok());
    // The blank belongs to the given name and is not trimmed, so nothing matches. Trimming it
    // would delete a folder that the caller did not name.
    ASSERT_TRUE(db.remove_path("/x/Drums ").ok());
    EXPECT_EQ(db.get_scan_paths().value().size(), 1u);
    EXPECT_EQ(all_paths().size(), 1u);
}

TEST_F(Sounds, RemoveSoundSucceedsForUnknownPathsAndLeavesLinks) {
    ASSERT_TRUE(db.upsert_sounds({make_sample("/lib/a.wav")}).ok());
    ASSERT_TRUE(db.record_kit_usage("Kit", "", {"/lib/a.wav"}).ok());
    EXPECT_TRUE(db.remove_sound("/lib/none.wav").ok());
    EXPECT_TRUE(db.remove_sound("/lib/a.wav").ok());
    EXPECT_EQ(query_int(file, "SELECT COUNT(*) FROM sounds"), 0);
    // The kit's link row stays after its sound is gone, so a count over kit_sounds can include
    // sounds that are no longer stored.
    EXPECT_EQ(query_int(file, "SELECT COUNT(*) FROM kit_sounds"), 1);
}

TEST_F(Sounds, FolderListingIsByFileNameWithCapitalsFirstAndLimited) {
    SampleInfo outside = make_sample("/elsewhere/zz.wav");
    // This file lies elsewhere, so it is found by its stored folder text and not by its path.
    outside.folder_path = "/lib";  // stored with exactly this folder text
    ASSERT_TRUE(db.upsert_sounds({make_sample("/lib/b.wav"), make_sample("/lib/B.wav"), make_sample("/lib/a.wav"),
                                  make_sample("/lib 2/a.wav"), outside})
                    .ok());
    const auto listed = db.get_sounds_by_folder("/lib", 1000);
    ASSERT_TRUE(listed.ok());
    std::vector<std::string> names;
    for (const auto& s : listed.value()) names.push_back(s.filepath);
    // Order follows the bytes of the file name: B, a, b, zz. The sound from "/lib 2" is missing,
    // since that is another folder.
    EXPECT_EQ(names, (std::vector<std::string>{"/lib/B.wav", "/lib/a.wav", "/lib/b.wav", "/elsewhere/zz.wav"}));
    EXPECT_EQ(db.get_sounds_by_folder("/lib", 2).value().size(), 2u);
    EXPECT_TRUE(db.get_sounds_by_folder("/lib", 0).value().empty());
    // The largest unsigned value does not fit SQLite's signed 64-bit integers. It must still act
    // as a limit that cuts nothing, giving the same four rows.
    EXPECT_EQ(db.get_sounds_by_folder("/lib", UINT64_MAX).value().size(), 4u);
}

TEST_F(Sounds, AlternativeSoundPrefersRatingAndHonoursExclusions) {
    SampleInfo best = make_sample("/lib/best.wav", "Snare");
    best.rating = 4;
    SampleInfo low = make_sample("/lib/low.wav", "Snare");
    low.rating = -2;
    ASSERT_TRUE(db.upsert_sounds({best, low, make_sample("/lib/kick.wav", "Kick")}).ok());

    // The outer value is the call's success, the inner optional whether a sound was found; running
    // out of candidates is therefore no error.
    auto pick = db.get_alternative_sound("Snare", {}).value();
    ASSERT_TRUE(pick.has_value());
    EXPECT_EQ(pick->filepath, "/lib/best.wav");
    EXPECT_EQ(pick->rating, 4);
    EXPECT_EQ(pick->peak_db, -0.5f);
    // Tags and pitch are absent from a pick, so a caller that needs them must not take them from
    // here.
    EXPECT_FALSE(pick->tags.has_value());
    EXPECT_FALSE(pick->pitch_hz.has_value());

    pick = db.get_alternative_sound("Snare", {"/lib/best.wav"}).value();
    ASSERT_TRUE(pick.has_value());
    EXPECT_EQ(pick->filepath, "/lib/low.wav");  // a negative rating is not filtered out
    EXPECT_FALSE(db.get_alternative_sound("Snare", {"/lib/best.wav", "/lib/low.wav"}).value().has_value());
    EXPECT_FALSE(db.get_alternative_sound("snare", {}).value().has_value());  // case counts
}

TEST_F(Sounds, AlternativeSoundChoosesAmongEqualTopRatings) {
    ASSERT_TRUE(db.upsert_sounds({make_sample("/lib/a.wav", "Hihat"), make_sample("/lib/b.wav", "Hihat")}).ok());
    std::set<std::string> seen;
    // The loop stops once both sounds have turned up. If both are equally likely, missing one of
    // them in 200 draws has a chance of 2 in 2^200, so a failure means that the choice is not
    // random.
    for (int i = 0; i < 200 && seen.size() < 2; ++i) seen.insert(db.get_alternative_sound("Hihat", {}).value()->filepath);
    EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace tessaloom
