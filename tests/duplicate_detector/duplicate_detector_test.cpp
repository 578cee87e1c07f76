// Duplicate detection: the tiers, the grouping rules, the fingerprint and the indexed scan
// against the plain pair loop.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "duplicate_detector/duplicate_detector.h"
#include "records/json_text.h"
#include "support/temp_env.h"
#include "support/test_wav.h"
#include "unicode_text.h"

namespace tessaloom::duplicate_detector {
namespace {

namespace fs = std::filesystem;

// Checks detect_duplicates against hand-made cases and against plain_scan, a quadratic reference
// that compares pairs directly. Records built here or drawn from seeded generators go through both
// scans, and the reports are compared as JSON text, so groups, order, scores and numbering must
// all agree. Content matching reads real files, which the tests write to a temporary directory
// first; paths without a file have size 0 and can match by path, name or sound alone. A change to
// a tier's rule must be made in the detector and in plain_scan alike.
SampleInfo sound(const std::string& path, const std::string& category, float duration, float brightness = 1000.0f,
                 float rms_db = -12.0f, const std::string& note = "") {
    SampleInfo s;
    s.filepath = path;
    s.filename = fs::path(path).filename().string();
    s.category_heuristic = category;
    s.duration = duration;
    s.brightness = brightness;
    s.rms_db = rms_db;
    s.note = note;
    return s;
}

// Makes file contents that are equal except, on request, for one byte. The default position lies
// beyond any size, so nothing differs; differ_at 8000 in 9000 bytes changes a byte well behind the
// first 4,096 that the fingerprint reads.
std::string bytes_of(std::size_t size, char fill, std::size_t differ_at = std::string::npos) {
    std::string bytes(size, fill);
    if (differ_at < size) bytes[differ_at] = static_cast<char>(fill + 1);
    return bytes;
}

// The plain pair loop, step by step as the detection is specified (with the full comparison
// that confirms a content match), buckets in order of first appearance.
DuplicateScanReport plain_scan(const std::vector<SampleInfo>& records) {
    DuplicateScanReport report;
    report.total_scanned = records.size();
    // With fewer than two records there is no pair; the report then carries just the scanned
    // count.
    if (records.size() < 2) return report;
    std::vector<DuplicateSoundItem> items;
    for (const SampleInfo& r : records) {
        DuplicateSoundItem item;
        item.filepath = r.filepath;
        item.filename = r.filename;
        item.category = r.category_heuristic;
        item.duration = r.duration;
        item.note = r.note;
        item.pitch_hz = r.pitch_hz;
        item.brightness = r.brightness;
        item.peak_db = r.peak_db;
        item.rms_db = r.rms_db;
        std::error_code error;
        const auto size = fs::file_size(r.filepath, error);
        // A size that cannot be read becomes 0, the same as for an empty file. The content tier
        // below refuses size 0, so two missing files do not count as equal.
        item.file_size_bytes = error ? 0 : size;
        item.pad_index = r.pad_index;
        items.push_back(item);
    }
    std::vector<std::string> order;
    std::unordered_map<std::string, std::vector<std::size_t>> buckets;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The category is noted before the line below creates its bucket. The map has no fixed
        // order, and group numbers depend on the order in which buckets are visited.
        if (!buckets.count(items[i].category)) order.push_back(items[i].category);
        buckets[items[i].category].push_back(i);
    }
    std::vector<std::string> lower;
    for (const DuplicateSoundItem& item : items) lower.push_back(unicode::to_lower(item.filename));
    // Marks records that already belong to a group. A placed record neither joins a second group
    // nor starts its own.
    std::vector<bool> placed(items.size());
    for (const std::string& category : order) {
        const std::vector<std::size_t>& bucket = buckets[category];
        for (std::size_t ia = 0; ia < bucket.size(); ++ia) {
            const std::size_t a = bucket[ia];
            if (placed[a]) continue;
            DuplicateGroup group;
            float best = 0.0f;
            // Empty when the file cannot be read or has no bytes. The content condition tests it
            // first, because two empty optionals would compare equal.
            const auto fa = fast_file_header_hash(items[a].filepath);
            for (std::size_t ib = ia + 1; ib < bucket.size(); ++ib) {
                const std::size_t b = bucket[ib];
                if (placed[b]) continue;
                const DuplicateSoundItem& x = items[a];
                const DuplicateSoundItem& y = items[b];
                // A NaN duration makes this NaN, and comparisons with NaN are false, so the three
                // tiers below that use d cannot match. The path test does not look at it.
                const float d = std::fabs(x.duration - y.duration);
                std::string_view tier;
                float score = 0.0f;
                if (x.filepath == y.filepath) {
                    // One file on one pad, or twice without a pad, is the same entry repeated and
                    // not a duplicate. The continue also keeps it from matching by name or sound
                    // further down.
                    if (x.pad_index == y.pad_index) continue;
                    tier = exact_binary_match;
                    score = 1.0f;
                } else if (x.file_size_bytes != 0 && x.file_size_bytes == y.file_size_bytes && fa &&
                           fa == fast_file_header_hash(y.filepath) && d < 0.01f &&
                           same_file_contents(x.filepath, y.filepath)) {
                    // The conditions run from cheap to costly: size, fingerprint, duration and
                    // only then the full read of both files. A pair that fails here can still
                    // match by name or sound.
                    tier = exact_binary_match;
                    score = 1.0f;
                } else if (lower[a] == lower[b] && d < 0.03f) {
                    tier = identical_filename_match;
                    score = 0.99f;
                } else if (d < 0.025f && std::fabs(x.brightness - y.brightness) / std::max(x.brightness, 100.0f) < 0.05f &&
                           std::fabs(x.rms_db - y.rms_db) < 0.8f && (x.note == y.note || x.note.empty() || y.note.empty())) {
                    tier = acoustic_twin_match;
                    // The score falls with the gap in duration: d = 0.01 gives 0.96 - 0.02 = 0.94.
                    // From d = 0.02 on the deduction stays at 0.04, so a twin scores no lower than
                    // about 0.92.
                    score = 0.96f - std::min(2.0f * d, 0.04f);
                } else {
                    continue;
                }
                placed[b] = true;
                group.duplicates.push_back(y);
                // Overwritten by each new member, so the group shows the tier of its last match,
                // while the score below is the best of all its matches. The two can come from
                // different members.
                group.match_type = std::string(tier);
                if (score > best) best = score;
            }
            if (group.duplicates.empty()) continue;
            placed[a] = true;
            // The group is not in the list yet, hence the + 1. Records that found no partner have
            // been skipped above, so the numbers run on from 1 without gaps, across categories.
            group.group_id = "dup_grp_" + std::to_string(report.groups.size() + 1);
            group.similarity_score = best;
            group.original = items[a];
            report.groups.push_back(group);
        }
    }
    report.duplicate_groups_count = report.groups.size();
    // Originals are not counted: a group of one original and two duplicates adds 2.
    for (const DuplicateGroup& g : report.groups) report.total_duplicates_found += g.duplicates.size();
    return report;
}

// Comparing the encoded text covers every field that the codec writes, and a failed check prints
// both reports in readable form.
std::string as_json(const DuplicateScanReport& report) { return records::dump_compact(records::encode(report)); }

struct TierCase {
    const char* name;
    std::vector<SampleInfo> records;
    // Empty when the records must not form a group.
    std::vector<std::pair<std::string, float>> groups;  // match type and score per group
};

TEST(DuplicateDetection, TiersAndTheirEdges) {
    test::TempDir dir;
    const std::string copy_a = (dir / "a" / "Kick.wav").string();
    const std::string copy_b = (dir / "b" / "Boom.wav").string();
    test::write_bytes(copy_a, bytes_of(9000, 'x'));
    // The same bytes under another folder and another name, so a match between the two can come
    // from neither path nor name.
    test::write_bytes(copy_b, bytes_of(9000, 'x'));
    // Equal size and equal first 4,096 bytes, another tail: not the same file.
    const std::string tail_a = (dir / "c" / "One.wav").string();
    const std::string tail_b = (dir / "d" / "Two.wav").string();
    test::write_bytes(tail_a, bytes_of(9000, 'y'));
    test::write_bytes(tail_b, bytes_of(9000, 'y', 8000));
    const std::string kick_upper = (dir / "e" / "Kick 01.WAV").string();
    const std::string kick_lower = (dir / "f" / "kick 01.wav").string();
    // The sizes 500 and 700 differ, which rules out the content tier and leaves these two to the
    // name comparison.
    test::write_bytes(kick_upper, bytes_of(500, 'p'));
    test::write_bytes(kick_lower, bytes_of(700, 'q'));
    const std::string empty = (dir / "g" / "Empty.wav").string();
    test::write_bytes(empty, "");

    // The same path as other cases use, now on a pad. Two such records are duplicates because
    // their pads differ, even though there is one file.
    SampleInfo pad2 = sound(copy_a, "Kick", 0.5f);
    pad2.pad_index = 2;
    SampleInfo pad5 = pad2;
    pad5.pad_index = 5;
    SampleInfo pad5_again = pad2;

    // The gap is computed from the same float values as in the case below. A literal 0.01 could
    // differ in its last bit, and the scores are compared exactly.
    const float twin_d = std::fabs(0.31f - 0.30f);
    const float twin_score = 0.96f - std::min(2.0f * twin_d, 0.04f);
    // Brightness 100 against 900 keeps the acoustic tier out where another tier is being tested.
    // The dull pair shows the floor of 100: a difference of 4 gives 4 / 100 = 0.04 and passes,
    // while 4 / 40 = 0.1 would not. The pair 20 ms apart is too far for the content tier's 10 ms
    // and differs in name and brightness, so nothing is left to match.
    const std::vector<TierCase> cases = {
        {"empty list", {}, {}},
        {"one record", {sound(copy_a, "Kick", 0.5f)}, {}},
        {"one file on pads 2 and 5", {pad2, pad5}, {{std::string(exact_binary_match), 1.0f}}},
        {"one path twice without pads", {sound(copy_a, "Kick", 0.5f), sound(copy_a, "Kick", 0.5f)}, {}},
        {"one path twice, one with a pad", {pad2, sound(copy_a, "Kick", 3.0f)}, {{std::string(exact_binary_match), 1.0f}}},
        {"byte copies 5 ms apart", {sound(copy_a, "Kick", 0.5f, 100), sound(copy_b, "Kick", 0.505f, 900)},
         {{std::string(exact_binary_match), 1.0f}}},
        {"byte copies 20 ms apart fall through", {sound(copy_a, "Kick", 0.5f, 100), sound(copy_b, "Kick", 0.52f, 900)}, {}},
        {"equal head, other tail", {sound(tail_a, "Kick", 0.5f, 100), sound(tail_b, "Kick", 0.5f, 900)}, {}},
        {"equal head, other tail, twins", {sound(tail_a, "Kick", 0.5f), sound(tail_b, "Kick", 0.5f)},
         {{std::string(acoustic_twin_match), 0.96f}}},
        {"same name in any case", {sound(kick_upper, "Kick", 0.30f, 100), sound(kick_lower, "Kick", 0.32f, 900)},
         {{std::string(identical_filename_match), 0.99f}}},
        {"same name 40 ms apart", {sound(kick_upper, "Kick", 0.30f), sound(kick_lower, "Kick", 0.34f)}, {}},
        {"twins with one note empty",
         {sound(dir.path() / "s1.wav", "Snare", 0.30f, 2000, -12.0f, "D"), sound(dir.path() / "s2.wav", "Snare", 0.31f, 2050, -12.5f, "")},
         {{std::string(acoustic_twin_match), twin_score}}},
        {"twins with other notes",
         {sound(dir.path() / "s1.wav", "Snare", 0.30f, 2000, -12.0f, "D"), sound(dir.path() / "s2.wav", "Snare", 0.31f, 2050, -12.5f, "E")},
         {}},
        {"dull brightness divides by 100", {sound(dir.path() / "s1.wav", "Snare", 0.3f, 40), sound(dir.path() / "s2.wav", "Snare", 0.3f, 44)},
         {{std::string(acoustic_twin_match), 0.96f}}},
        {"levels 0.8 dB apart", {sound(dir.path() / "s1.wav", "Snare", 0.3f, 1000, -12.0f), sound(dir.path() / "s2.wav", "Snare", 0.3f, 1000, -12.8f)}, {}},
        {"categories differ in case", {sound(dir.path() / "s1.wav", "Snare", 0.3f), sound(dir.path() / "s2.wav", "snare", 0.3f)}, {}},
        {"files that cannot be read still match by name",
         {sound(empty, "Kick", 0.3f, 100), sound((dir / "h" / "empty.wav").string(), "Kick", 0.3f, 900)},
         {{std::string(identical_filename_match), 0.99f}}},
        {"a NaN duration matches only by path",
         {sound(dir.path() / "n1.wav", "Hat", std::nanf("")), sound(dir.path() / "n1.WAV", "Hat", std::nanf(""))}, {}},
    };
    for (const TierCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DuplicateScanReport report = detect_duplicates(c.records);
        EXPECT_EQ(report.total_scanned, c.records.size());
        ASSERT_EQ(report.groups.size(), c.groups.size());
        EXPECT_EQ(report.duplicate_groups_count, c.groups.size());
        for (std::size_t g = 0; g < c.groups.size(); ++g) {
            EXPECT_EQ(report.groups[g].match_type, c.groups[g].first);
            EXPECT_EQ(report.groups[g].similarity_score, c.groups[g].second);
            // No case expects more than one group, and the first record starts it, so the original
            // is records[0].
            EXPECT_EQ(report.groups[g].original.filepath, c.records[0].filepath);
        }
        // The reference runs on the hand-made cases as well, which ties it to the expected results
        // above before the random tests rely on it.
        EXPECT_EQ(as_json(report), as_json(plain_scan(c.records)));
    }
    (void)pad5_again;
}

TEST(DuplicateDetection, GroupsKeepTheLastTierTheBestScoreAndRunningNumbers) {
    test::TempDir dir;
    const std::string file = (dir / "Snare.wav").string();
    test::write_bytes(file, bytes_of(100, 's'));
    SampleInfo first = sound(file, "Snare", 0.3f);
    first.pad_index = 0;
    SampleInfo same_file = first;
    same_file.pad_index = 4;
    const SampleInfo twin = sound((dir / "Other.wav").string(), "Snare", 0.305f);
    // The categories are interleaved on purpose. Buckets go by first appearance, so Snare is group
    // 1, Kick group 2 and Hat group 3, although a Kick record stands between the Snare records.
    const std::vector<SampleInfo> records = {
        first, sound((dir / "k1.wav").string(), "Kick", 0.5f), same_file, twin,
        sound((dir / "k2.wav").string(), "Kick", 0.5f), sound((dir / "h1.wav").string(), "Hat", 0.1f),
        sound((dir / "h2.wav").string(), "Hat", 0.1f)};
    const DuplicateScanReport report = detect_duplicates(records);
    ASSERT_EQ(report.groups.size(), 3u);
    EXPECT_EQ(report.groups[0].group_id, "dup_grp_1");
    // The pad copy matches first with score 1.0, then the twin 5 ms away with about 0.95. The type
    // is therefore the twin's and the score the copy's.
    EXPECT_EQ(report.groups[0].match_type, acoustic_twin_match);
    EXPECT_EQ(report.groups[0].similarity_score, 1.0f);
    ASSERT_EQ(report.groups[0].duplicates.size(), 2u);
    EXPECT_EQ(report.groups[0].duplicates[0].pad_index, std::optional<std::uint64_t>(4));
    EXPECT_EQ(report.groups[1].group_id, "dup_grp_2");
    EXPECT_EQ(report.groups[1].original.category, "Kick");
    EXPECT_EQ(report.groups[2].group_id, "dup_grp_3");
    // Two duplicates in the Snare group and one each for Kick and Hat.
    EXPECT_EQ(report.total_duplicates_found, 4u);
    EXPECT_EQ(report.groups[0].original.file_size_bytes, 100u);
    EXPECT_EQ(report.groups[1].original.file_size_bytes, 0u);  // no such file
    // The hand-written reply text is the record codec's, byte for byte.
    EXPECT_EQ(report_json(report), as_json(report));
    // The score is the float 0.99f widened to a double, so the text shows the float's true value
    // and not 0.99. Rounding it would change the reply.
    const std::string score = R"("similarity_score":0.9900000095367432)";
    // The names differ only in case and the brightness values are far apart, so this pair lands in
    // the name tier, whose score is 0.99.
    const DuplicateScanReport named = detect_duplicates({sound("/x/A.wav", "K", 0.3f, 100), sound("/y/a.wav", "K", 0.3f, 900)});
    EXPECT_NE(report_json(named).find(score), std::string::npos);
    EXPECT_NE(report_json(named).find(R"("id":null)"), std::string::npos);
}

TEST(DuplicateDetection, HeaderFingerprint) {
    test::TempDir dir;
    EXPECT_FALSE(fast_file_header_hash((dir / "gone").string()).has_value());
    test::write_bytes(dir / "empty", "");
    // An empty file gives no fingerprint, like a missing one, so empty files are not taken for
    // copies of each other.
    EXPECT_FALSE(fast_file_header_hash((dir / "empty").string()).has_value());
    EXPECT_FALSE(fast_file_header_hash(dir.path().string()).has_value());  // a folder cannot be read
    std::string bytes;
    for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>((i * 7 + 3) & 0xFF));
    test::write_bytes(dir / "file", bytes);
    HeaderFingerprint expected{};
    // Byte i is folded by XOR into slot i mod 16, so bytes 1, 17 and 33 all go to slot 1. The loop
    // ends at 4096 although the file has 5000 bytes.
    for (std::size_t i = 0; i < 4096; ++i) expected[i % 16] ^= static_cast<std::uint8_t>(bytes[i]);
    EXPECT_EQ(fast_file_header_hash((dir / "file").string()), expected);
    // Bytes past 4,096 do not count.
    bytes[4500] ^= 0x55;
    test::write_bytes(dir / "file2", bytes);
    EXPECT_EQ(fast_file_header_hash((dir / "file2").string()), expected);
    EXPECT_TRUE(same_file_contents((dir / "file").string(), (dir / "file").string()));
    // These two files share size and fingerprint and differ in byte 4500 alone, which is why a
    // fingerprint match must be confirmed by the full comparison.
    EXPECT_FALSE(same_file_contents((dir / "file").string(), (dir / "file2").string()));
    EXPECT_FALSE(same_file_contents((dir / "file").string(), (dir / "gone").string()));
}

TEST(DuplicateDetection, IndexedScanEqualsThePlainPairLoop) {
    test::TempDir dir;
    // A few real files, some byte copies among them and some with equal heads only.
    std::vector<std::string> files;
    for (int i = 0; i < 12; ++i) {
        const std::string path = (dir / ("f" + std::to_string(i) + ".wav")).string();
        // Four fill letters over twelve files: f0 and f4 are byte copies, while f8 has the same
        // size and head but differs at byte 5008, behind the fingerprint's reach.
        test::write_bytes(path, bytes_of(6000, static_cast<char>('a' + i % 4), i >= 8 ? 5000 + i : std::string::npos));
        files.push_back(path);
    }
    // Both "Kick" and "kick" are present because categories are compared exactly; the scans must
    // keep them in separate buckets.
    const std::vector<std::string> categories = {"Kick", "Snare", "Hihat", "Percussion", "kick"};
    const std::vector<std::string> notes = {"", "C", "D", "A1"};
    const std::vector<float> centres = {0.1f, 0.25f, 0.4f, 1.0f, 2.0f};
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        // Fixed seeds make a failing run repeatable with the same standard library, and the trace
        // names the seed.
        std::mt19937 random(seed);
        std::vector<SampleInfo> records;
        for (int i = 0; i < 3000; ++i) {
            std::uniform_int_distribution<int> pick(0, 99);
            SampleInfo r;
            const int kind = pick(random);
            // About one record in ten points at a real file, so the same paths and their copies
            // come up often. The others get the index i in their path and are therefore unique.
            if (kind < 10) {
                r.filepath = files[static_cast<std::size_t>(pick(random)) % files.size()];
            } else {
                r.filepath = "/library/" + std::to_string(pick(random) % 4) + "/s" + std::to_string(i) + ".wav";
            }
            // Pads go to kinds from 95 up, which are not the kinds that use real files. Repeated
            // paths with different pads are left to the next test.
            if (kind >= 95) r.pad_index = static_cast<std::uint64_t>(pick(random) % 3);
            // Gives many records one name in two spellings, so that the name tier meets records
            // whose paths differ.
            r.filename = kind % 7 == 0 ? "Shared Name.wav" : (kind % 11 == 0 ? "shared name.WAV" : fs::path(r.filepath).filename().string());
            r.category_heuristic = categories[static_cast<std::size_t>(pick(random)) % categories.size()];
            std::normal_distribution<float> spread(0.0f, 0.02f);
            // A spread of 0.02 around a few centres puts many gaps close to the limits of 0.01,
            // 0.025 and 0.03, on both sides. Some records have a NaN duration, which an index
            // ordered by duration must handle with care.
            r.duration = kind == 50 ? std::nanf("") : centres[static_cast<std::size_t>(pick(random)) % centres.size()] + spread(random);
            // Steps of 40 around 1000: one step is a difference of about 0.04 and passes the limit
            // of 0.05, two steps do not. The levels below work alike, with 0.5 dB inside the limit
            // of 0.8 and 1.0 dB outside.
            r.brightness = 1000.0f + static_cast<float>(pick(random) % 5) * 40.0f;
            r.rms_db = -12.0f - static_cast<float>(pick(random) % 4) * 0.5f;
            r.note = notes[static_cast<std::size_t>(pick(random)) % notes.size()];
            records.push_back(r);
        }
        const DuplicateScanReport indexed = detect_duplicates(records);
        // Guards against an empty comparison: two reports without groups would agree as well.
        EXPECT_GT(indexed.groups.size(), 50u);
        EXPECT_EQ(as_json(indexed), as_json(plain_scan(records)));
    }
}

// Entries that name the same file many times (repeated records, the same path on several pads,
// other names of one file: hard links, symbolic links, "./" spellings), mixed with look-alikes,
// give exactly what the plain pair loop gives.
TEST(DuplicateDetection, RepeatedEntriesEqualThePlainPairLoop) {
    test::TempDir dir;
    const std::string kick = (dir / "kick.wav").string();
    const std::string snare = (dir / "snare.wav").string();
    const std::string copy = (dir / "copy of kick.wav").string();
    test::write_bytes(kick, bytes_of(9000, 'k'));
    test::write_bytes(snare, bytes_of(9000, 'k', 8000));  // same size and head, other bytes
    test::write_bytes(copy, bytes_of(9000, 'k'));
    fs::create_hard_link(kick, dir / "kick link.wav");
    fs::create_symlink(kick, dir / "kick symlink.wav");
    // The links and the "./" spelling reach the bytes of kick.wav under another path text, so they
    // pass the path test as different files and have to match by content. The last name has no
    // file at all.
    const std::vector<std::string> names = {kick,
                                            snare,
                                            copy,
                                            (dir / "kick link.wav").string(),
                                            (dir / "kick symlink.wav").string(),
                                            (dir.path() / "." / "kick.wav").string(),
                                            (dir / "gone.wav").string()};
    // Measured from 0.2, the gaps are 0.005 for a content match, 0.015 for name or sound only, and
    // about 0.03 right at the limit for names. The value 0.2 stands twice so that it is drawn more
    // often.
    const std::vector<float> durations = {0.2f, 0.2f, 0.205f, 0.215f, 0.23f, std::nanf("")};
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> pick(0, 999);
        std::vector<SampleInfo> records;
        for (int i = 0; i < 2500; ++i) {
            const int kind = pick(random);
            // One draw decides nearly all the fields through different remainders, so equal draws
            // give equal entries apart from the peak level. Brightness 1000 and 1040 lie within
            // the limit, and a note is "C" or empty, so here it is the duration that decides
            // whether two entries are twins.
            SampleInfo r = sound(names[static_cast<std::size_t>(kind) % names.size()], kind % 13 == 0 ? "Snare" : "Kick",
                                 durations[static_cast<std::size_t>(kind / 7) % durations.size()],
                                 kind % 5 == 0 ? 1040.0f : 1000.0f, -12.0f, kind % 3 == 0 ? "C" : "");
            // A quarter of the draws get pad 0, 1 or 2 and the rest none, so one path meets itself
            // with the same pad, with another pad and without one.
            if (kind % 4 == 1) r.pad_index = static_cast<std::uint64_t>(kind % 3);
            if (kind % 17 == 0) r.filename = "KICK.wav";
            r.peak_db = static_cast<float>(i);  // not read by the tests; every entry stays itself in the report
            // Long runs of one record, as a kit named many times over sends them.
            const int repeats = kind < 300 ? 1 + pick(random) % 40 : 1;
            // The cap of 4000 bounds the quadratic reference scan. Copies within a run share the
            // same peak level, so they are true repeats, and once the cap is reached the outer
            // loop adds nothing more.
            for (int k = 0; k < repeats && records.size() < 4000; ++k) records.push_back(r);
        }
        const DuplicateScanReport fast = detect_duplicates(records);
        EXPECT_GT(fast.groups.size(), 2u);
        EXPECT_EQ(as_json(fast), as_json(plain_scan(records)));
    }
}

}  // namespace
}  // namespace tessaloom::duplicate_detector
