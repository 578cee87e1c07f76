// A pool's facts worked out once give every step of kit generation exactly the choices it makes
// without them, seed for seed; and the library pool kept between requests follows every change
// of the library and of its files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "kit_generation/curation_params.h"
#include "kit_generation/kit_curation.h"
#include "kit_generation/pool_facts.h"
#include "kit_generation/quadrant_layering.h"
#include "kit_generation/sample_sources.h"
#include "kit_generation/scoring_picker.h"
#include "llm_client/llm_client.h"
#include "pad_presets/builtin_presets.h"
#include "pad_presets/topography_mapping.h"
#include "support/library_fixtures.h"
#include "support/temp_env.h"

namespace tessaloom::kit_generation {
namespace {

namespace fs = std::filesystem;

// A mixed pool: every family of the pickers, notes in and out of key, unknown and odd notes,
// loops and stems, long and short sounds, sub-bass pitches, duplicated paths, negative ratings
// and vibe words in names and folders.
std::vector<SampleInfo> mixed_pool(std::size_t size, unsigned seed) {
    const char* categories[] = {"Kick", "Snare", "Hihat", "Bass", "808", "Percussion", "Vocal", "Synth",
                                "Loop", "FX", "Cymbal", "Clap", "Perc", "Keys", "Other"};
    const char* words[] = {"kick_hard", "snare_rim", "open_hat", "hh_closed", "crash", "ride_bell", "clap_snap",
                           "808_sub", "vox_chant", "chord_stab", "lead_riff", "shaker", "tom_lo", "fx_riser",
                           "drum_loop", "bass_stem", "boom_bap_ghost", "soft_mute", "punch_crack"};
    const char* notes[] = {"C", "C#", "D", "E", "F", "F#", "G", "A", "A#", "B", "", "Unknown", "H", "C2", "G#3"};
    // The generator's output is fixed by the standard and is reduced with a plain remainder, not a
    // library distribution, so a seed gives the same pool everywhere. Adding or moving a draw
    // changes every value after it.
    std::mt19937 random(seed);
    std::vector<SampleInfo> pool;
    for (std::size_t i = 0; i < size; ++i) {
        const std::string folder = i % 3 == 0 ? "/lib/Boom Bap Pack" : i % 3 == 1 ? "/lib/Modern" : "/lib/Misc";
        // The folder repeats every 3 sounds and the number every 97, so two paths can only be
        // equal when their indices are a multiple of 291 apart and the same word was drawn. The
        // smallest pool used below has 307 sounds, which just leaves room for that.
        const std::string name = std::string(words[random() % std::size(words)]) + "_" + std::to_string(i % 97) + ".wav";
        SampleInfo s = test::make_sample(folder + "/" + name, categories[random() % std::size(categories)]);
        s.note = notes[random() % std::size(notes)];
        s.duration = static_cast<float>(random() % 400) / 100.0f;  // 0 to 4 s, 0 included
        // About a quarter of the sounds have no pitch at all; the others lie between 30 and 119
        // Hz.
        s.pitch_hz = random() % 4 == 0 ? std::optional<float>() : static_cast<float>(30 + random() % 90);
        s.brightness = static_cast<float>(500 + random() % 9000);
        s.peak_db = -static_cast<float>(random() % 30);
        // Gives ratings from -2 to 4.
        s.rating = static_cast<int>(random() % 7) - 2;
        if (random() % 9 == 0) s.sample_type = "loop";
        if (random() % 11 == 0) s.perc_type = "Clap";
        // This draw is separate from the one before, so a sound that hits both ends up as
        // "Cymbal".
        if (random() % 13 == 0) s.perc_type = "Cymbal";
        s.folder_path = folder;
        pool.push_back(std::move(s));
    }
    return pool;
}

// Runs the whole chain twice from equal seeds: selection, preset, layering and curation, with
// facts on engine a and without them on engine b. Each step feeds on the result of the one before,
// which is why most comparisons stop the test at the first difference.
TEST(PoolFacts, EveryStepChoosesAsWithoutFacts) {
    const std::vector<PadTopographyPreset> presets = pad_presets::get_builtin_presets();
    ASSERT_FALSE(presets.empty());
    for (unsigned seed = 1; seed <= 24; ++seed) {
        // Every fourth seed takes a large pool of 2500 sounds; the others range from 307 (seed 1)
        // to 461 (seed 23).
        const std::vector<SampleInfo> pool = mixed_pool(seed % 4 == 0 ? 2500 : 300 + seed * 7, seed);
        const auto prepared = prepare_pool(pool);
        const PoolFacts& facts = prepared->facts;
        UsageCounts usage;
        PathSet recent;
        // Counts run through 0, 1, 2 and 3 for indices 0, 5, 10 and 15, so some sounds are listed
        // with no use. Every 45th sound is both in this map and among the recent ones.
        for (std::size_t i = 0; i < pool.size(); i += 5) usage[pool[i].filepath] = i % 4;
        for (std::size_t i = 0; i < pool.size(); i += 9) recent.insert(pool[i].filepath);
        const std::string vibe = seed % 2 ? "Modern Boom Bap" : "dark ghost punch";
        const std::string kit_type = seed % 5 == 0 ? "percussion" : "standard";
        const PoolAvoidance avoidance = look_up_avoidance(facts, usage, recent);
        const auto hits = prepared->word_hits(vibe_keywords(vibe));
        // The lookups get a raw pointer taken from hits and serve two steps below, so hits has to
        // stay alive until the second is done.
        const PoolLookups lookups = prepared->lookups(avoidance, hits.get());

        // The engines must stay in step through the entire round. One extra draw in any step would
        // shift all later choices on that side, so a new call on one engine needs its counterpart
        // on the other.
        std::mt19937_64 a(seed);
        std::mt19937_64 b(seed);
        EXPECT_EQ(LlmClient::select_diverse_candidate_indices(pool, vibe, kit_type, &recent, a, lookups),
                  LlmClient::select_diverse_candidate_indices(pool, vibe, kit_type, &recent, b))
            << "seed " << seed;
        const KitSelection with = content_aware_dsp_kit_selection(pool, vibe, kit_type, usage, recent, a, lookups);
        const KitSelection without = content_aware_dsp_kit_selection(pool, vibe, kit_type, usage, recent, b);
        ASSERT_EQ(with.picks, without.picks) << "seed " << seed;

        const PadTopographyPreset& preset = presets[seed % presets.size()];
        std::vector<SampleInfo> chosen;
        // Picks are indices into the pool. Both sides were just found equal, so one list of chosen
        // sounds serves for the two preset calls.
        for (std::size_t pick : with.picks) chosen.push_back(pool[pick]);
        std::vector<SampleInfo> pads = pad_presets::apply_topography_preset(chosen, pool, preset, a, &facts);
        ASSERT_EQ(pads, pad_presets::apply_topography_preset(chosen, pool, preset, b)) << "seed " << seed;

        std::vector<SampleInfo> layers = build_mpce_64_selection_with_preset(pads, pool, &preset, a, &facts);
        // The layering as one picker call per zone, the way a single zone is picked.
        std::vector<SampleInfo> expected;
        {
            // The set begins with the paths of all pads and grows with each layer picked. The
            // picks therefore depend on their order: the layers of pad 1 are chosen with those of
            // pad 0 already in the set.
            std::unordered_set<std::string> used;
            for (const SampleInfo& pad : pads) used.insert(pad.filepath);
            const PoolIndex index = build_pool_index(pool);
            for (std::size_t p = 0; p < pads.size() && p < 16; ++p) {
                for (std::uint64_t q = 0; q < 4; ++q) {
                    SampleInfo element = pads[p];
                    // Zone 0 is the pad's own sound and makes no picker call. The other three
                    // zones call it once each, so 16 pads make 48 calls on engine b.
                    if (q > 0) {
                        element = select_layer_or_quadrant_candidate(pads[p].category_heuristic, q, std::nullopt,
                                                                     std::nullopt, index, pool, used, pads[p], b);
                        used.insert(element.filepath);
                    }
                    // The zone's fields are set after the pick because the pick replaces the whole
                    // element; set earlier, they would be lost.
                    element.pad_index = p;
                    element.quadrant_index = q;
                    element.quadrant_code = quadrant_code(q);
                    element.quadrant_role = default_quadrant_role(q);
                    expected.push_back(std::move(element));
                }
            }
        }
        ASSERT_EQ(layers, expected) << "seed " << seed;

        // Curation works on the lists it is given, so the copies have to be made before the first
        // call. Otherwise the second run would start from a kit that was already curated.
        std::vector<SampleInfo> pads_b = pads;
        std::vector<SampleInfo> layers_b = layers;
        const std::string mode = seed % 3 == 0 ? "extended_samples" : "short_one_shots";
        const CurationReport with_report = curate_kit_before_export(pads, layers, pool, &preset, mode, 2.0f, a, &facts);
        const CurationReport without_report = curate_kit_before_export(pads_b, layers_b, pool, &preset, mode, 2.0f, b);
        EXPECT_EQ(pads, pads_b) << "seed " << seed;
        EXPECT_EQ(layers, layers_b) << "seed " << seed;
        EXPECT_EQ(with_report.actions, without_report.actions) << "seed " << seed;
        // Equal results could still hide a different number of draws in the last step. Comparing
        // the next output of both engines brings that to light.
        EXPECT_EQ(a(), b()) << "the same draws were made, seed " << seed;
    }
}

// ---- The library pool kept between requests ----

void write_file(const fs::path& path) {
    fs::create_directories(path.parent_path());
    // Four bytes are enough, since these tests only ask whether a file is there. The temporary
    // stream closes at the end of the statement, so the file is complete on return.
    std::ofstream(path) << "RIFF";
}

// Dates a folder back, as a library folder that nobody touched lately.
void age_folder(const fs::path& folder) {
    // The first entry is the access time and the second the modification time, both one hour back.
    const struct timespec times[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

// Keeps the order, so comparing two of these lists checks the order of the sounds as well as which
// ones are there.
std::vector<std::string> paths_of(const std::vector<SampleInfo>& sounds) {
    std::vector<std::string> paths;
    for (const SampleInfo& s : sounds) paths.push_back(s.filepath);
    return paths;
}

// Gives each test its own folder and database with six sounds, three in Drums and three in Keys.
// The tests compare what the kept library returns with a fresh look at every file.
class KeptLibrary : public testing::Test {
protected:
    // The members below are built from this one, so it has to stay first. They are also destroyed
    // in reverse order, which lets the database go before its folder does.
    test::TempDir dir;
    fs::path db_file = dir / "lib.db";
    DatabaseManager db = test::make_database(db_file);
    fs::path drums = dir / "Drums";
    fs::path keys = dir / "Keys";

    void SetUp() override {
        std::vector<SampleInfo> sounds;
        for (int i = 0; i < 6; ++i) {
            const fs::path file = (i < 3 ? drums : keys) / ("s" + std::to_string(i) + ".wav");
            write_file(file);
            sounds.push_back(test::make_sample(file.string(), i < 3 ? "Kick" : "Synth"));
        }
        ASSERT_TRUE(db.upsert_sounds(sounds).ok());
        // Creating a file renews the modification time of its folder, so the folders can only be
        // dated back once all files are written.
        age_folder(drums);
        age_folder(keys);
    }

    std::vector<std::string> on_disk() { return paths_of(library_sounds_on_disk(&db).value()); }
    // Every file looked up, nothing kept.
    std::vector<std::string> fresh() { return paths_of(drop_missing_files(db.get_all_sounds().value())); }
};

TEST_F(KeptLibrary, VersionHoldsUntilTheFileChanges) {
    // Unwraps the outer result, so a failed read ends the test. What remains is an optional, and
    // it is empty when the database offers no version to rely on.
    const auto version = [&] { return db.sounds_version().value(); };
    const auto first = version();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(version(), first) << "nothing written: the same version";
    const auto read = db.get_all_sounds_versioned();
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value().version, first);
    EXPECT_EQ(paths_of(read.value().sounds), paths_of(db.get_all_sounds().value()));

    // A kit record moves the file's counter but not the sounds: the version holds.
    ASSERT_TRUE(db.record_kit_usage("Kit", "Vibe", {(drums / "s0.wav").string()}).ok());
    EXPECT_EQ(version(), first);

    // Any other write, through this manager, another one or another program, gives a new one.
    ASSERT_TRUE(db.rate_sound((drums / "s1.wav").string(), -1, "Vibe").ok());
    const auto rated = version();
    EXPECT_NE(rated, first);
    // Writes to the file by its path and not through db, as another program would.
    test::exec_sql(db_file, "UPDATE sounds SET rating = 0");
    EXPECT_NE(version(), rated);
    const auto before_other = version();
    const DatabaseManager other(db_file);
    ASSERT_TRUE(other.update_checkpoint("/x", 1, 1, "", "complete").ok());
    EXPECT_NE(version(), before_other);

    // A database in WAL mode has no version: nothing is kept for it.
    test::exec_sql(db_file, "PRAGMA journal_mode=WAL");
    // Having no version is an ordinary answer and not an error: the outer result still holds a
    // value, and only the optional inside is empty.
    EXPECT_FALSE(version().has_value());
}

TEST_F(KeptLibrary, FilesThatGoAreDroppedInSettledFolders) {
    EXPECT_EQ(on_disk(), fresh());
    // Removing files writes nothing to the database, so this version stays valid for the whole
    // test. It cannot reveal a lost file by itself; that has to come from looking at the folders.
    const auto version = db.sounds_version().value();
    ASSERT_TRUE(version.has_value());
    EXPECT_TRUE(library_files_unchanged(db, *version));

    fs::remove(drums / "s1.wav");
    EXPECT_FALSE(library_files_unchanged(db, *version));
    EXPECT_EQ(on_disk(), fresh());
    EXPECT_EQ(on_disk().size(), 5u);

    // A removal hidden behind a restored modification time still changes the folder's change time.
    age_folder(keys);
    EXPECT_EQ(on_disk(), fresh());
    fs::remove(keys / "s4.wav");
    // Access and modification time can be set by hand, but the system stamps the change time
    // itself at the moment of the call. That leaves a trace even though the folder looks an hour
    // old again.
    age_folder(keys);
    EXPECT_FALSE(library_files_unchanged(db, *version));
    EXPECT_EQ(on_disk(), fresh());
    EXPECT_EQ(on_disk().size(), 4u);

    // A file put back is found again.
    write_file(drums / "s1.wav");
    EXPECT_EQ(on_disk(), fresh());
    EXPECT_EQ(on_disk().size(), 5u);
}

TEST_F(KeptLibrary, LinksAreFollowedEveryTime) {
    const fs::path target = dir / "elsewhere" / "real.wav";
    write_file(target);
    const fs::path link = drums / "link.wav";
    fs::create_symlink(target, link);
    ASSERT_TRUE(db.upsert_sounds({test::make_sample(link.string(), "Kick")}).ok());
    // Creating the link touched Drums, so it is dated back again to count as a settled folder.
    // Otherwise the test would not show that links are checked even there.
    age_folder(drums);
    EXPECT_EQ(on_disk().size(), 7u);
    // The folder holding the link does not change when its target goes.
    fs::remove(target);
    // Removing the target changes only the folder "elsewhere". Drums, where the library knows the
    // link, keeps all its times.
    EXPECT_EQ(on_disk(), fresh());
    EXPECT_EQ(on_disk().size(), 6u);
}

TEST_F(KeptLibrary, PoolFollowsTheLibraryAndTheRequest) {
    const auto pool = library_generation_pool(&db, "short_one_shots", false, false, "standard", 2.0f).value();
    // The pools are handed out by pointer, so equality here means the very same pool and not
    // merely one with equal contents.
    EXPECT_EQ(library_generation_pool(&db, "short_one_shots", false, false, "standard", 2.0f).value(), pool);
    // The request differs in one flag only, and that must be enough to get a separate pool.
    EXPECT_NE(library_generation_pool(&db, "short_one_shots", true, false, "standard", 2.0f).value(), pool);
    // Generating keeps the pool: a kit record changes no sound.
    ASSERT_TRUE(db.record_kit_usage("Kit", "Vibe", {(keys / "s3.wav").string()}).ok());
    const auto melodic = library_generation_pool(&db, "short_one_shots", true, false, "standard", 2.0f).value();
    EXPECT_EQ(library_generation_pool(&db, "short_one_shots", true, false, "standard", 2.0f).value(), melodic);
    fs::remove(keys / "s3.wav");
    const auto after = library_generation_pool(&db, "short_one_shots", true, false, "standard", 2.0f).value();
    EXPECT_NE(after, melodic);
    // A new pointer alone does not prove the new pool right, so its sounds are also compared with
    // filtering the library from scratch under the same settings.
    EXPECT_EQ(paths_of(after->samples),
              paths_of(filter_pool_by_curation(library_sounds_on_disk(&db).value(), "short_one_shots", true, false,
                                               "standard", 2.0f)));
    // Three kicks and the two synths that remain: with the flag set, the filter lets both kinds
    // through.
    EXPECT_EQ(after->samples.size(), 5u);
}

}  // namespace
}  // namespace tessaloom::kit_generation
