// The automatic kit from a kept pool: with a fixed seed, kit after kit, the pads, the 64-zone
// layers, the curation and every random draw are those of the steps working on a fresh read of
// the whole library (no kept pool, no facts, every path looked up), also with sounds whose files
// are gone, hidden and rated sounds, loops, every curation mode and usage records piling up
// between kits. The kept pool is read without tags and folders and lives until the library
// changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "auto_producer/auto_kit.h"
#include "auto_producer/pad_picking.h"
#include "db/database_manager.h"
#include "kit_generation/kit_curation.h"
#include "kit_generation/pool_facts.h"
#include "kit_generation/quadrant_layering.h"
#include "support/drum_library.h"
#include "support/library_fixtures.h"
#include "support/temp_env.h"
#include "support/test_wav.h"

namespace tessaloom::auto_producer {
namespace {

namespace fs = std::filesystem;

// What one kit's choice came to, and the generator's next draw after it.
struct Chosen {
    std::vector<SampleInfo> picks;  // as picked, before the layers and curation
    std::vector<SampleInfo> pads;
    std::vector<SampleInfo> quadrants;
    kit_generation::CurationReport curation;
    std::uint64_t next_draw = 0;
};

// The fields the kept pool does not read are left out of the comparison.
std::vector<SampleInfo> without_tags_and_folders(std::vector<SampleInfo> samples) {
    for (SampleInfo& sample : samples) {
        sample.tags.reset();
        sample.folder_path.reset();
    }
    return samples;
}

struct Avoidance {
    kit_generation::UsageCounts usage;
    kit_generation::PathSet recent;
};

Avoidance avoidance_of(const DatabaseManager& db) {
    return {db.get_sound_usage_counts().value(), db.get_recently_used_filepaths(5).value()};
}

// Each step on its own, as the pipeline ran before pools were kept.
Chosen choose_afresh(const DatabaseManager& db, const kit_generation::CurationParams& params, const GenreChoice& genre,
                     bool zones, kit_generation::RandomEngine& random) {
    const std::vector<SampleInfo> pool = auto_kit_pool(load_library_samples(&db).value(), params);
    const SoundGroups groups = sort_into_sound_groups(pool);
    const Avoidance avoidance = avoidance_of(db);
    Chosen chosen;
    chosen.picks = pick_auto_pads(pool, groups, genre.genre.badge, avoidance.usage, avoidance.recent, random);
    chosen.pads = chosen.picks;
    if (zones) chosen.quadrants = build_mpce_64_selection_with_preset(chosen.pads, pool, nullptr, random);
    chosen.curation = kit_generation::curate_kit_before_export(chosen.pads, chosen.quadrants, pool, nullptr,
                                                               params.mode, params.max_duration, random);
    chosen.next_draw = random();
    return chosen;
}

// As the pipeline runs now.
Chosen choose_from_kept(const std::shared_ptr<const kit_generation::PreparedPool>& kept, const DatabaseManager& db,
                        const kit_generation::CurationParams& params, const GenreChoice& genre, bool zones,
                        kit_generation::RandomEngine& random) {
    const std::vector<SampleInfo>& pool = kept->samples;
    const Avoidance avoidance = avoidance_of(db);
    const kit_generation::PoolAvoidance by_position =
        kit_generation::look_up_avoidance(kept->facts, avoidance.usage, avoidance.recent);
    const KeptPoolLookups lookups{&kept->facts, &by_position};
    Chosen chosen;
    chosen.picks = pick_auto_pads(pool, *kept_sound_groups(*kept), genre.genre.badge, avoidance.usage,
                                  avoidance.recent, random, &lookups);
    chosen.pads = chosen.picks;
    if (zones) chosen.quadrants = build_mpce_64_selection_with_preset(chosen.pads, pool, nullptr, random, &kept->facts);
    chosen.curation = kit_generation::curate_kit_before_export(chosen.pads, chosen.quadrants, pool, nullptr,
                                                               params.mode, params.max_duration, random, &kept->facts);
    chosen.next_draw = random();
    return chosen;
}

class KeptAutoKitPool : public testing::Test {
protected:
    void SetUp() override {
        std::vector<SampleInfo> sounds = test::write_drum_library(dir_ / "pack", {6, 0.05, 44100});
        // A loop and a long pad, which only some curation modes keep.
        test::write_wav(dir_ / "pack" / "Drum_Loop_90.wav", test::noise_burst(44100, 3.0, 3.0), test::WavSpec{});
        SampleInfo loop = test::make_sample((dir_ / "pack" / "Drum_Loop_90.wav").string(), "Loop");
        loop.filename = "Drum_Loop_90.wav";
        loop.duration = 3.0f;
        loop.sample_type = "loop";
        sounds.push_back(loop);
        // Sounds whose files are gone stay listed: each pick tests its own file.
        for (std::size_t i = 0; i < sounds.size(); i += 5) {
            SampleInfo gone = sounds[i];
            gone.filepath = (dir_ / "gone" / ("gone_" + gone.filename)).string();
            gone.filename = "gone_" + gone.filename;
            sounds.push_back(gone);
        }
        ASSERT_TRUE(db_.upsert_sounds(sounds).ok());
        // Rated sounds score higher; a banished one is not listed at all.
        ASSERT_TRUE(db_.rate_sound(sounds[1].filepath, 1, "").ok());
        ASSERT_TRUE(db_.rate_sound(sounds[7].filepath, 1, "").ok());
        ASSERT_TRUE(db_.rate_sound(sounds[3].filepath, -1, "").ok());
        kit_generation::release_kept_pools();
    }

    test::TempDir dir_;
    DatabaseManager db_ = test::make_database(dir_ / "library.db");
};

TEST_F(KeptAutoKitPool, KitAfterKitChoosesAsAFreshReadOfTheLibrary) {
    struct Case {
        const char* genre;
        bool zones;
        std::optional<std::string> mode;
        std::optional<float> max_duration;
    };
    const Case cases[] = {
        {"trap", false, std::nullopt, std::nullopt},
        {"afrobeat", true, std::nullopt, std::nullopt},
        {"boom_bap", true, "extended_samples", 8.0f},
        {"pop_club", false, "loops_and_truncate", std::nullopt},
        {"rnb", true, "short_one_shots", 0.04f},
    };
    const std::vector<GenreInfo> catalog = get_genre_catalog();
    std::uint64_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.genre);
        const kit_generation::CurationParams params =
            kit_generation::resolve_curation_params(c.mode, c.max_duration, std::nullopt);
        const GenreChoice genre = resolve_genre_and_kick(catalog, c.genre, "");
        std::shared_ptr<const kit_generation::PreparedPool> first;
        for (int kit = 0; kit < 4; ++kit, ++seed) {
            SCOPED_TRACE(kit);
            kit_generation::RandomEngine afresh(seed);
            kit_generation::RandomEngine kept(seed);
            const Chosen expected = choose_afresh(db_, params, genre, c.zones, afresh);
            const auto pool = kept_auto_kit_pool(&db_, params);
            ASSERT_TRUE(pool.ok());
            if (kit == 0) first = pool.value();
            EXPECT_EQ(pool.value(), first) << "the usage records change no sound: the pool is kept";
            const Chosen got = choose_from_kept(pool.value(), db_, params, genre, c.zones, kept);
            EXPECT_EQ(got.picks, without_tags_and_folders(expected.picks));
            EXPECT_EQ(got.pads, without_tags_and_folders(expected.pads));
            EXPECT_EQ(got.quadrants, without_tags_and_folders(expected.quadrants));
            EXPECT_EQ(got.curation, expected.curation);
            EXPECT_EQ(got.next_draw, expected.next_draw);
            EXPECT_EQ(got.quadrants.size(), c.zones ? 64u : 0u);
            // The next kit avoids these picks.
            std::vector<std::string> paths;
            for (const SampleInfo& pick : got.picks) paths.push_back(pick.filepath);
            ASSERT_TRUE(db_.record_kit_usage("Kit", genre.genre.name, paths).ok());
        }
    }
}

TEST_F(KeptAutoKitPool, KeptUntilTheLibraryChangesOrIsLetGo) {
    const kit_generation::CurationParams params = kit_generation::resolve_curation_params({}, {}, {});
    const auto pool = kept_auto_kit_pool(&db_, params).value();
    const std::vector<SampleInfo> listed = auto_kit_pool(db_.get_all_sounds().value(), params);
    EXPECT_EQ(pool->samples, without_tags_and_folders(listed));
    EXPECT_EQ(kept_auto_kit_pool(&db_, params).value(), pool);
    EXPECT_EQ(kept_sound_groups(*pool), kept_sound_groups(*pool));
    // Another curation asks for a pool of its own; both are kept side by side.
    const kit_generation::CurationParams extended =
        kit_generation::resolve_curation_params("extended_samples", 8.0f, std::nullopt);
    const auto other = kept_auto_kit_pool(&db_, extended).value();
    EXPECT_NE(other, pool);
    EXPECT_EQ(kept_auto_kit_pool(&db_, params).value(), pool);
    EXPECT_EQ(kept_auto_kit_pool(&db_, extended).value(), other);

    // A file that goes changes nothing: the pool lists the library's sounds, not its files.
    fs::remove(fs::path(pool->samples[2].filepath));
    EXPECT_EQ(kept_auto_kit_pool(&db_, params).value(), pool);

    // Any write to the sounds reads the library again.
    ASSERT_TRUE(db_.rate_sound(pool->samples[0].filepath, 1, "").ok());
    const auto rated = kept_auto_kit_pool(&db_, params).value();
    EXPECT_NE(rated, pool);
    EXPECT_EQ(rated->samples[0].rating, 1);

    // Let go of, it is read again with the same content.
    kit_generation::release_kept_pools();
    const auto again = kept_auto_kit_pool(&db_, params).value();
    EXPECT_NE(again, rated);
    EXPECT_EQ(again->samples, rated->samples);
}

TEST_F(KeptAutoKitPool, EmptyLibraryAndDatabaseFailures) {
    const kit_generation::CurationParams params = kit_generation::resolve_curation_params({}, {}, {});
    EXPECT_EQ(kept_auto_kit_pool(nullptr, params).error(), empty_library_message);
    const DatabaseManager empty = test::make_database(dir_ / "empty.db");
    EXPECT_EQ(kept_auto_kit_pool(&empty, params).error(), empty_library_message);
    // Every listed sound banished: nothing is listed.
    test::exec_sql(dir_ / "library.db", "UPDATE sounds SET rating = -1");
    EXPECT_EQ(kept_auto_kit_pool(&db_, params).error(), empty_library_message);
    // A file that is no database answers with the database's own failure text.
    test::write_bytes(dir_ / "broken.db", std::string(4096, 'x'));
    const DatabaseManager broken(dir_ / "broken.db");
    const auto listed = broken.get_all_sounds();
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(kept_auto_kit_pool(&broken, params).error(), listed.error());
}

}  // namespace
}  // namespace tessaloom::auto_producer
