// Pad picking of the automatic kit, with a fixed seed: sound groups (and the library's own way of
// filing claps and cymbals), genre keywords, the scores, the choice among the best four, and the
// fallbacks when a group or the whole pool has nothing usable.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "auto_producer/pad_picking.h"
#include "support/drum_library.h"
#include "support/library_fixtures.h"
#include "support/temp_env.h"

namespace tessaloom::auto_producer {
namespace {

namespace fs = std::filesystem;

// The filename is cut from the path so that the two agree, as grouping goes by the name as well as
// by category and type.
SampleInfo sample(const std::string& path, const std::string& category, std::optional<std::string> perc_type = {}) {
    SampleInfo s = test::make_sample(path, category);
    s.filename = fs::path(path).filename().string();
    s.perc_type = std::move(perc_type);
    return s;
}

// The rows pin down which sign wins when name, category and type disagree. For example,
// kick_hh.wav filed under Hihat is a kick, because the kick in its name outweighs both the hh and
// the category. A cymbal word in the name moves a sound filed under Hihat, but cymbal01.wav filed
// under perc stays percussion, so a change to the order of tests can shift sounds between pads.
TEST(PadPicking, SoundGroups) {
    const struct {
        const char* name;
        const char* category;
        std::optional<std::string> perc_type;
        SoundGroup expected;
    } cases[] = {
        {"kick_hh.wav", "Hihat", {}, SoundGroup::kick},
        {"Snare_01.wav", "Snare", {}, SoundGroup::snare},
        {"Clap_01.wav", "Snare", "Clap", SoundGroup::clap},        // filed under Snare by the library
        {"Finger_Snap.wav", "Snare", {}, SoundGroup::clap},
        {"Rimshot.wav", "Snare", "Clap", SoundGroup::clap},         // its type says clap
        {"snare_clap.wav", "Percussion", {}, SoundGroup::snare},   // not filed Snare: row 2 holds
        {"808_C1.wav", "Bass", {}, SoundGroup::bass},
        {"Hat_Closed.wav", "Hihat", {}, SoundGroup::hat},
        {"Crash_01.wav", "Hihat", {}, SoundGroup::cymbal},          // filed under Hihat by the library
        {"Bell.wav", "Hihat", "Ride", SoundGroup::cymbal},
        {"Cymbal_Hat.wav", "Hihat", {}, SoundGroup::cymbal},
        {"top_hh.wav", "Percussion", {}, SoundGroup::hat},
        {"crash_ride.wav", "percussion", {}, SoundGroup::cymbal},
        {"cym01.wav", "cymbal", {}, SoundGroup::cymbal},
        {"cymbal01.wav", "perc", {}, SoundGroup::percussion},      // the name is not tested for "cymbal"
        {"Vox_G3.wav", "Vocal", {}, SoundGroup::vocal},
        {"monk_chant.wav", "Percussion", {}, SoundGroup::vocal},
        {"riser.wav", "FX", {}, SoundGroup::fx},
        {"Synth_C3.wav", "Synth", {}, SoundGroup::fx},
        {"groove.wav", "Loop", {}, SoundGroup::fx},
        {"Conga_01.wav", "Percussion", {}, SoundGroup::percussion},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sound_group_of(sample(std::string("/lib/") + c.name, c.category, c.perc_type)), c.expected)
            << c.name << " / " << c.category;
    }
}

// Keywords are lower case to match lower-case file names. Words of three letters such as bap and
// pop stay, while R&B and LO-FI leave nothing, so those genres give no sound a bonus.
TEST(PadPicking, GenreKeywords) {
    EXPECT_EQ(genre_keywords("AFROBEATS"), std::vector<std::string>{"afrobeats"});
    EXPECT_EQ(genre_keywords("BOOM BAP"), (std::vector<std::string>{"boom", "bap"}));
    EXPECT_EQ(genre_keywords("POP / CLUB"), (std::vector<std::string>{"pop", "club"}));
    EXPECT_TRUE(genre_keywords("R&B").empty());
    EXPECT_TRUE(genre_keywords("LO-FI").empty());
}

TEST(PadPicking, Scores) {
    const UsageCounts usage{{"/lib/used1.wav", 1}, {"/lib/used9.wav", 9}};
    const PathSet recent{"/lib/recent.wav"};
    PadPickRun run;
    // The run holds pointers, so the counts and paths must outlive it. The pool, groups and
    // generator are not given here because scoring alone makes no choice.
    run.usage = &usage;
    run.recent = &recent;
    run.keywords = genre_keywords("POP / CLUB");
    // A plain sound gets 50 plus 45 for never having been used. The two genre words add 40, a
    // place among the recent kits takes 100 and a good rating adds 30.
    EXPECT_EQ(pick_score(sample("/lib/plain.wav", "Snare"), "plain.wav", run), 95.0f);
    EXPECT_EQ(pick_score(sample("/lib/pop_club_snare.wav", "Snare"), "pop_club_snare.wav", run), 135.0f);
    EXPECT_EQ(pick_score(sample("/lib/recent.wav", "Snare"), "recent.wav", run), -5.0f);
    // One use loses the 45 and costs 12 more: 50 - 12 = 38. Nine uses cost 50 and not 108, which
    // gives 0. That is a limit on the deduction and no floor under the score, since the recent
    // sound above goes down to -5.
    EXPECT_EQ(pick_score(sample("/lib/used1.wav", "Snare"), "used1.wav", run), 38.0f);
    EXPECT_EQ(pick_score(sample("/lib/used9.wav", "Snare"), "used9.wav", run), 0.0f);
    SampleInfo rated = sample("/lib/rated.wav", "Snare");
    rated.rating = 1;
    EXPECT_EQ(pick_score(rated, "rated.wav", run), 125.0f);
    run.keywords = genre_keywords("R&B");
    EXPECT_EQ(pick_score(sample("/lib/pop_club_snare.wav", "Snare"), "pop_club_snare.wav", run), 95.0f);

    // Interval scores by semitone distance, and none when a note has no pitch class.
    const struct {
        const char* root;
        const char* note;
        float expected;
    } intervals[] = {{"C", "C", 40}, {"C", "C#", 8}, {"C", "D", 30}, {"C", "D#", 34}, {"C", "E", 34},
                     {"C", "F", 38}, {"C", "F#", 12}, {"C", "B", 8},  {"", "C", 28},   {"C", "Unknown", 28}};
    // Distance is counted the shorter way round the octave, so C to B is one semitone and scores 8
    // like C to C#. A missing or unknown note gets a middling 28, better than a clash but below
    // the intervals that fit.
    for (const auto& c : intervals) EXPECT_EQ(interval_score(c.root, c.note), c.expected) << c.root << c.note;
    SampleInfo vocal = sample("/lib/recent.wav", "Vocal");
    vocal.note = "Unknown";
    // The interval score stands in place of the base of 50, while the recent and unused parts
    // stay: 28 - 100 + 45 = -27. With the note F it is 38 - 100 + 45 = -17.
    EXPECT_EQ(tonal_score("C", vocal, run), 28.0f - 100.0f + 45.0f);
    vocal.note = "F";
    EXPECT_EQ(tonal_score("C", vocal, run), 38.0f - 100.0f + 45.0f);

    // Bass against the kick: a decoupled 808 (G1 kick at 49 Hz, C1 808 at 33 Hz) and a clashing one.
    SampleInfo kick = sample("/lib/kick.wav", "Kick");
    kick.note = "G1";
    kick.pitch_hz = 49.0f;
    SampleInfo apart = sample("/lib/808.wav", "Bass");
    apart.note = "C1";
    apart.pitch_hz = 32.7f;
    SampleInfo clash = sample("/lib/808b.wav", "Bass");
    clash.note = "G1";
    clash.pitch_hz = 50.0f;
    // The first bass lies 16.3 Hz from the kick and comes to 34.4 + 30 + 45 = 109.4. The second is
    // only 1 Hz away and comes to 23.2 - 50 + 45 = 18.2, although its note is the same as the
    // kick's. The fractions are not exact in binary, hence the comparison with a tolerance.
    EXPECT_FLOAT_EQ(bass_score(kick, apart, run), 40.0f * (0.38f + 0.48f) + 30.0f + 45.0f);
    EXPECT_FLOAT_EQ(bass_score(kick, clash, run), 40.0f * (0.40f + 0.18f) - 50.0f + 45.0f);
}

class PadPickingOnDisk : public ::testing::Test {
protected:
    // Files on disk for the given names; returns their records in order.
    std::vector<SampleInfo> files(const std::vector<std::pair<std::string, std::string>>& names_and_categories) {
        std::vector<SampleInfo> pool;
        for (const auto& [name, category] : names_and_categories) {
            // Picking passes over sounds whose file is missing, so the records need real files
            // here, unlike in the scoring tests.
            test::write_hit(dir_ / name, 0.05);
            pool.push_back(sample((dir_ / name).string(), category));
        }
        return pool;
    }

    // Each call gives a run with an empty used set and no genre keywords. It points at the
    // caller's pool, groups and generator and at the fixture's usage records, so these must stay
    // alive and in place while the run is used.
    PadPickRun run_over(const std::vector<SampleInfo>& pool, const SoundGroups& groups, RandomEngine& random) {
        PadPickRun run;
        run.pool = &pool;
        run.groups = &groups;
        run.usage = &usage_;
        run.recent = &recent_;
        run.random = &random;
        return run;
    }

    test::TempDir dir_;
    UsageCounts usage_;
    PathSet recent_;
};

TEST_F(PadPickingOnDisk, OnlyTheBestFourWinEachWithEqualChance) {
    std::vector<SampleInfo> pool = files({{"s1.wav", "Snare"}, {"s2.wav", "Snare"}, {"s3.wav", "Snare"},
                                          {"s4.wav", "Snare"}, {"s5.wav", "Snare"}, {"s6.wav", "Snare"}});
    // s5 and s6 were in the last kits and are much used: far below the others.
    for (const char* name : {"s5.wav", "s6.wav"}) {
        // Usage and recent kits are keyed by the full path, not by the file name.
        recent_.insert((dir_ / name).string());
        usage_[(dir_ / name).string()] = 5;
    }
    const SoundGroups groups = sort_into_sound_groups(pool);
    RandomEngine random(7);
    std::map<std::string, int> wins;
    for (int i = 0; i < 800; ++i) {
        // A new run each round forgets the earlier winner, which would otherwise be barred as
        // used. The generator is shared by the rounds, so the draws differ.
        PadPickRun run = run_over(pool, groups, random);
        const SampleInfo chosen = pick_sample(groups.of(SoundGroup::snare), "Snare", run);
        ++wins[chosen.filename];
        EXPECT_TRUE(run.used.count(chosen.filepath));
    }
    // count is used because reading a missing name with [] would insert it.
    EXPECT_EQ(wins.count("s5.wav") + wins.count("s6.wav"), 0u);
    for (const char* name : {"s1.wav", "s2.wav", "s3.wav", "s4.wav"}) {
        // Four equal candidates over 800 rounds should win about 200 times each. The standard
        // deviation is about 12, so the bounds lie some four deviations out, and the fixed seed
        // keeps the result repeatable.
        EXPECT_GT(wins[name], 150) << name;
        EXPECT_LT(wins[name], 250) << name;
    }
}

TEST_F(PadPickingOnDisk, FallbacksOfAnEmptyGroupAndAnUnusablePool) {
    std::vector<SampleInfo> pool = files({{"Kick_01.wav", "Kick"}, {"Conga.wav", "Percussion"}});
    // A file deleted after the scan is never chosen while another candidate exists.
    pool.push_back(sample((dir_ / "Kick_gone.wav").string(), "Kick"));
    const SoundGroups groups = sort_into_sound_groups(pool);
    RandomEngine random(3);
    // Both kicks score alike, so a pick that ignored the missing file would take it in some of the
    // rounds; a single round could miss that.
    for (int i = 0; i < 50; ++i) {
        PadPickRun run = run_over(pool, groups, random);
        EXPECT_EQ(pick_sample(groups.of(SoundGroup::kick), "Kick", run).filename, "Kick_01.wav");
        // No snare at all: any unused existing pool file; an empty category takes the label.
        const SampleInfo snare = pick_sample(groups.of(SoundGroup::snare), "Snare", run);
        // Kick_01 is already used and Kick_gone has no file, which leaves the conga as the one
        // possible answer.
        EXPECT_EQ(snare.filename, "Conga.wav");
        // Nothing usable left: the first pool sample, unchanged, and the used set stays.
        const std::size_t used = run.used.size();
        const SampleInfo again = pick_sample(groups.of(SoundGroup::kick), "Kick", run);
        // The fallback ignores the used set, so a pad gets a repeated sound and is never left
        // empty.
        EXPECT_EQ(again, pool.front());
        EXPECT_EQ(run.used.size(), used);
    }
    SampleInfo blank = sample((dir_ / "Conga.wav").string(), "");
    std::vector<SampleInfo> unlabelled{blank};
    const SoundGroups unlabelled_groups = sort_into_sound_groups(unlabelled);
    PadPickRun run = run_over(unlabelled, unlabelled_groups, random);
    // The pool is a single sound without a category, so the pick has to supply the label itself.
    EXPECT_EQ(pick_sample(unlabelled_groups.of(SoundGroup::snare), "Snare", run).category_heuristic, "Snare");
}

TEST_F(PadPickingOnDisk, OneSampleFillsEveryPad) {
    const std::vector<SampleInfo> pool = files({{"Kick_01.wav", "Kick"}});
    recent_.insert(pool[0].filepath);  // a lone candidate is chosen whatever its score
    const SoundGroups groups = sort_into_sound_groups(pool);
    RandomEngine random(1);
    // The first pad uses up the only sound, and the other fifteen come from the last fallback.
    const std::vector<SampleInfo> pads = pick_auto_pads(pool, groups, "TRAP", usage_, recent_, random);
    ASSERT_EQ(pads.size(), 16u);
    const char* labels[16] = {"Kick",       "Snare",      "Clap",       "Bass",       "Hihat",  "Hihat",
                              "Percussion", "Percussion", "Percussion", "Percussion", "Percussion", "Cymbal",
                              "Cymbal",     "Vocal",      "Synth",      "FX"};
    for (std::size_t p = 0; p < 16; ++p) {
        EXPECT_EQ(pads[p].filepath, pool[0].filepath);
        EXPECT_EQ(pads[p].pad_index, p);
        // The category on a pad is the label its place in the plan asks for, not the Kick the
        // sound was filed under.
        EXPECT_EQ(pads[p].category_heuristic, labels[p]);
    }
}

TEST_F(PadPickingOnDisk, ADrumLibraryFillsThePlan) {
    const std::vector<SampleInfo> pool = test::write_drum_library(dir_ / "pack", {2, 0.05, 44100});
    const SoundGroups groups = sort_into_sound_groups(pool);
    RandomEngine random(11);
    // Usage and recent stay empty over the ten kits, so one kit does not influence the next and
    // only the generator moves on.
    for (int run = 0; run < 10; ++run) {
        const std::vector<SampleInfo> pads = pick_auto_pads(pool, groups, "AFROBEATS", usage_, recent_, random);
        std::set<std::string> distinct;
        for (const SampleInfo& pad : pads) distinct.insert(pad.filepath);
        // With enough sounds in the library no pad repeats another, because the picks of one kit
        // share a used set.
        EXPECT_EQ(distinct.size(), 16u);
        // The kind is the part of the name before the first underscore, so 808_C1.wav gives 808.
        const auto kind = [&](std::size_t pad) { return pads[pad].filename.substr(0, pads[pad].filename.find('_')); };
        EXPECT_EQ(kind(0), "Kick");
        EXPECT_EQ(kind(1), "Snare");
        EXPECT_EQ(kind(2), "Clap");
        EXPECT_EQ(kind(3), "808");
        EXPECT_EQ(kind(4), "Hat");
        EXPECT_EQ(kind(5), "Hat");
        // Crash and ride share the cymbal group, so either may land on these two pads.
        for (std::size_t pad : {11u, 12u}) EXPECT_TRUE(kind(pad) == "Crash" || kind(pad) == "Ride") << kind(pad);
        EXPECT_EQ(kind(13), "Vox");
        EXPECT_EQ(kind(14), "Synth");
    }
}

}  // namespace
}  // namespace tessaloom::auto_producer
