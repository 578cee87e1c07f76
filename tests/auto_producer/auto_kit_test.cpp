// The automatic kit pipeline step by step with a fixed seed: genre and kick style fallbacks, the
// kit name, the mastering folder's name, mastering of kit samples (also four layers of one pad
// sharing a file name), and a run whose kit writer fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "auto_producer/auto_kit.h"
#include "auto_producer/genre_mastering.h"
#include "db/database_manager.h"
#include "support/drum_library.h"
#include "support/library_fixtures.h"
#include "support/temp_env.h"
#include "wav_io/wav_file.h"

namespace tessaloom::auto_producer {
namespace {

namespace fs = std::filesystem;

// An unknown genre falls back to the first catalog entry, and the kick style is then looked up
// within that genre. That is why "drill" with "punchy" ends at "punchy_afropop". A known genre
// with an unknown style keeps the genre and takes its first style. Ids must match in full and in
// case, so "Trap" is unknown.
TEST(AutoKitSteps, GenreAndKickStyleFallBackToFirstEntries) {
    const std::vector<GenreInfo> catalog = get_genre_catalog();
    const struct {
        const char* genre;
        const char* kick;
        const char* genre_used;
        const char* kick_used;
    } cases[] = {
        {"trap", "drill_stomp", "trap", "drill_stomp"},        {"trap", "punchy", "trap", "tockle_808_kick"},
        {"drill", "punchy", "afrobeat", "punchy_afropop"},     {"Trap", "drill_stomp", "afrobeat", "punchy_afropop"},
        {"rnb", "tight_puncher", "rnb", "silky_heartbeat"},    {"", "", "afrobeat", "punchy_afropop"},
    };
    for (const auto& c : cases) {
        const GenreChoice choice = resolve_genre_and_kick(catalog, c.genre, c.kick);
        EXPECT_EQ(choice.genre.id, c.genre_used) << c.genre << "/" << c.kick;
        EXPECT_EQ(choice.kick_style.id, c.kick_used) << c.genre << "/" << c.kick;
    }
}

TEST(AutoKitSteps, KitNames) {
    const std::vector<GenreInfo> catalog = get_genre_catalog();
    // Leaving out the last argument asks for a name built from genre and kick style. An empty
    // string is different: it counts as a given name and ends as "Untitled Kit".
    const auto name = [&](const char* genre, const char* kick, std::optional<std::string> given = {}) {
        return auto_kit_name(resolve_genre_and_kick(catalog, genre, kick), given);
    };
    EXPECT_EQ(name("afrobeat", "punchy_afropop"), "AFROBEATS_Punchy_Afro-Pop_Kick");
    EXPECT_EQ(name("pop_club", "top40_driver"), "POP_CLUB_Top_40_Driving_Kick");
    EXPECT_EQ(name("rnb", "silky_heartbeat"), "RB_Silky_Heartbeat_Kick");
    // The space in the genre part stays, while the spaces in the kick part become underscores.
    EXPECT_EQ(name("boombap", "brenzo_dusty"), "BOOM BAP_Brenzo_Dusty_Thump");
    EXPECT_EQ(name("trap", "x", std::string("")), "Untitled Kit");
    EXPECT_EQ(name("trap", "x", std::string("!!! ???")), "Untitled Kit");
    // The slash is dropped, the spaces left around it shrink to one, and the ends are trimmed. A
    // name of nothing but punctuation has no text left and becomes "Untitled Kit".
    EXPECT_EQ(name("trap", "x", std::string("  Night / Drive  ")), "Night Drive");
}

TEST(AutoKitSteps, MasteringFolderName) {
    EXPECT_EQ(mastering_folder_name("drill", 1700000000123), "polished_drill_1700000000123");
    EXPECT_EQ(mastering_folder_name("house_garage-2", 5), "polished_house_garage-2_5");
    // Each of the six dots and slashes becomes one underscore, so the genre id cannot add folders
    // to the path or climb out of it.
    EXPECT_EQ(mastering_folder_name("../../x", 5), "polished_______x_5");
    // The bytes C3 A9 form one character and give one underscore. After the b come the slash, that
    // character and the separator before the number, three underscores in all.
    EXPECT_EQ(mastering_folder_name("a b/\xC3\xA9", 5), "polished_a_b___5");
    // An empty id is allowed; both separators stay, hence the two underscores in a row.
    EXPECT_EQ(mastering_folder_name("", 5), "polished__5");
}

class MasteringKitSamples : public ::testing::Test {
protected:
    // Writes a real WAV file, creating its folder first, and returns a sample that points to it.
    // Pads count from 0 here, while the mastered file names count from 1, so pad 0 becomes "001_".
    SampleInfo hit(const fs::path& path, const std::string& category, std::uint64_t pad) {
        fs::create_directories(path.parent_path());
        test::write_hit(path, 0.05);
        SampleInfo s = test::make_sample(path.string(), category);
        s.pad_index = pad;
        return s;
    }
    // Each test gets its own fixture object and with it a fresh folder, so equal file names in
    // different tests cannot meet.
    test::TempDir dir_;
};

TEST_F(MasteringKitSamples, LayersSharingAFileNameGetTheirOwnCopies) {
    std::vector<SampleInfo> samples = {
        hit(dir_ / "a" / "Kick.wav", "Kick", 0), hit(dir_ / "b" / "Kick.wav", "Kick", 0),
        hit(dir_ / "a" / "Kick.wav", "Kick", 0),  // the same source again: the same copy
        hit(dir_ / "a" / "Kick.wav", "Clap", 0),  // same source, other settings: its own copy
        hit(dir_ / "c" / "Snare.wav", "Snare", 1),
    };
    const fs::path folder = dir_ / "polished";
    // The samples are passed as a changeable vector: their paths are switched to the mastered
    // copies, and the returned items keep the same order.
    const std::vector<AutoSampleItem> items = master_kit_samples(samples, "trap", "tight_puncher", true, folder);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].filepath, (folder / "001_Kick.wav").string());
    EXPECT_EQ(items[1].filepath, (folder / "2" / "001_Kick.wav").string());
    EXPECT_EQ(items[2].filepath, items[0].filepath);
    // The subfolder number counts the distinct copies that want the same file name, not the
    // layers. The first copy sits in the folder itself, the second in "2", and this one is the
    // third although it is the fourth sample, because the repeated source reused the first copy.
    EXPECT_EQ(items[3].filepath, (folder / "3" / "001_Kick.wav").string());
    EXPECT_EQ(items[4].filepath, (folder / "002_Snare.wav").string());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].name, fs::path(items[i].filepath).filename().string());
        // Whatever uses the samples after this step must read the mastered copy, so both lists
        // have to name the same file.
        EXPECT_EQ(samples[i].filepath, items[i].filepath);
        EXPECT_TRUE(fs::is_regular_file(items[i].filepath)) << items[i].filepath;
    }
    EXPECT_EQ(items[3].instrument_category, "Clap");
    // The notes follow the category as well as genre and kick style, so one source used as Kick
    // and as Clap carries different settings.
    EXPECT_EQ(items[3].dsp_notes, mastering_notes(get_mastering_dsp_params("trap", "tight_puncher", "Clap")));
    EXPECT_EQ(items[0].dsp_notes, "Notched @ 290Hz (-3.5dB), Att +5.0dB, Drive 1.5dB, Ceiling -0.8dBFS");
}

TEST_F(MasteringKitSamples, UnreadableOrMissingSourcesStayAsTheyAre) {
    std::vector<SampleInfo> samples = {hit(dir_ / "Kick.wav", "Kick", 0), hit(dir_ / "Snare.wav", "Snare", 1)};
    // An AIFF file (not a WAV) and a file that is gone.
    std::ofstream(dir_ / "Perc.aif") << "FORM\0\0\0\4AIFF";
    SampleInfo aiff = test::make_sample((dir_ / "Perc.aif").string(), "Percussion");
    aiff.pad_index = 2;
    SampleInfo gone = test::make_sample((dir_ / "Gone.wav").string(), "Percussion");
    gone.pad_index = 3;
    samples.push_back(aiff);
    samples.push_back(gone);
    // One bad source does not stop the run: the two WAV files are mastered, and the other two
    // samples keep their place and their original paths.
    const std::vector<AutoSampleItem> items = master_kit_samples(samples, "lofi", "x", true, dir_ / "out");
    EXPECT_EQ(items[0].filepath, (dir_ / "out" / "001_Kick.wav").string());
    EXPECT_EQ(items[1].filepath, (dir_ / "out" / "002_Snare.wav").string());
    EXPECT_EQ(items[2].filepath, aiff.filepath);
    EXPECT_EQ(items[2].name, "Perc.aif");
    EXPECT_EQ(items[3].filepath, gone.filepath);
    EXPECT_FALSE(items[3].dsp_notes.empty());

    // Polish off: nothing is written, the notes are still there.
    std::vector<SampleInfo> plain = {hit(dir_ / "Kick2.wav", "Kick", 0)};
    // With the flag off, even the target folder is not created, and the item keeps the source's
    // own file name without a pad prefix.
    const std::vector<AutoSampleItem> unpolished = master_kit_samples(plain, "lofi", "x", false, dir_ / "none");
    EXPECT_EQ(unpolished[0].filepath, plain[0].filepath);
    EXPECT_EQ(unpolished[0].name, "Kick2.wav");
    EXPECT_FALSE(fs::exists(dir_ / "none"));
}

TEST(AutoKitPipeline, AFailedWriteKeepsTheUsageRecordAndTheMasters) {
    test::TempEnv env;
    const auto records = test::write_drum_library(env.root() / "pack", {1, 0.05, 44100});
    const fs::path db_file = env.root() / "library.db";
    DatabaseManager database = test::make_database(db_file);
    ASSERT_TRUE(database.upsert_sounds(records).ok());

    // The first writer fails at once, so the run stops after choosing and mastering the samples
    // but before a kit exists.
    const kit_generation::KitWriters failing{
        [](const kit_generation::KitWriteOrder&, std::vector<SampleInfo>&) -> Result<kit_generation::WrittenKit> {
            return fail("No space left on device");
        },
        nullptr};
    AutoKitServices services;
    services.database = &database;
    // The services hold plain pointers to the database and the writers, so both must outlive the
    // call below.
    services.writers = &failing;
    services.temporary_folder = env.root() / "tmp";
    // A fixed clock makes the mastering folder's name predictable: genre "trap" and time 42 give
    // "polished_trap_42".
    services.now_ms = [] { return std::int64_t{42}; };
    bool detected = false;
    // Sets a flag when called, which later shows that a failed write ends the run before image
    // engines are looked for.
    services.detect_engines = [&] {
        detected = true;
        return LocalImageEngines{};
    };
    AutoKitOrder order;
    order.genre_id = "trap";
    order.kick_style_id = "tight_puncher";
    order.output_dir = (env.root() / "kits").string();
    RandomEngine random(5);

    const auto result = auto_produce_full_kit_with_curation(order, services, random);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Failed to build MPC kit package: No space left on device");
    EXPECT_FALSE(detected);
    // The usage record is written before the kit writer runs and is not rolled back when the
    // writer fails.
    EXPECT_EQ(test::query_int(db_file, "SELECT COUNT(*) FROM kit_history"), 1);
    EXPECT_EQ(test::query_text(db_file, "SELECT kit_name FROM kit_history"), "TRAP_Short_Punchy_Puncher");
    EXPECT_EQ(test::query_int(db_file, "SELECT COUNT(*) FROM kit_sounds"), 13);  // 13 kinds, one file each
    const fs::path masters = env.root() / "tmp" / "polished_trap_42";
    ASSERT_TRUE(fs::is_directory(masters));
    EXPECT_FALSE(fs::is_empty(masters));
    // The next run's recent set holds this run's picks.
    EXPECT_EQ(database.get_recently_used_filepaths(5).value().size(), 13u);
}

TEST(AutoKitPipeline, NoDatabaseOrAnEmptyLibrary) {
    test::TempEnv env;
    DatabaseManager database = test::make_database(env.root() / "library.db");
    // A null database pointer and a database without sounds are both reported as an error with the
    // same message.
    EXPECT_EQ(load_library_samples(nullptr).error(), empty_library_message);
    EXPECT_EQ(load_library_samples(&database).error(), empty_library_message);
}

}  // namespace
}  // namespace tessaloom::auto_producer
