// The audio-file walker and the checkpointed pass.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine/folder_scan.h"
#include "support/temp_env.h"
#include "support/test_wav.h"

namespace tessaloom::audio_engine {
namespace {

namespace fs = std::filesystem;

// Writes real WAV data whatever the extension says. The walker tests need no more than the name,
// but scan_directory inspects the file. Folders are created first so that callers can pass nested
// paths.
void touch_wav(const fs::path& path) {
    fs::create_directories(path.parent_path());
    test::write_wav(path, test::sine(110.0, 44100, 0.05), test::WavSpec{});
}

void touch_text(const fs::path& path, const std::string& text = "not audio") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::vector<std::string> relative_listing(const fs::path& root) {
    std::vector<std::string> names;
    for (const fs::path& p : list_audio_files(root.string())) names.push_back(p.lexically_relative(root).string());
    return names;
}

// A record that only says which file it came from, so passes can be compared field by field.
SampleInfo fake_record(const std::string& path) {
    // Two records differ only in path and file name, so equal record lists prove the same files in
    // the same order.
    SampleInfo info;
    info.filepath = path;
    info.filename = fs::path(path).filename().string();
    info.category_heuristic = "Percussion";
    info.note = "C";
    return info;
}

TEST(FolderWalker, KeepsExactlyTheFiveAudioExtensions) {
    test::TempDir dir;
    for (const char* name : {"Kick.WAV", "snare.wav", "pad.aiff", "keys.aif", "loop.flac", "vox.MP3"}) {
        touch_wav(dir / name);
    }
    // A leading dot does not start an extension, so .wav has none, like wav, and kick. has a bare
    // dot. The names above show that case is ignored: Kick.WAV and vox.MP3 are listed.
    for (const char* name : {"x.ogg", "y.m4a", "notes.txt", ".wav", "kick.", "wav"}) touch_text(dir / name);
    fs::create_directories(dir / "z.wav");  // a folder with an audio name
    EXPECT_EQ(relative_listing(dir.path()),
              (std::vector<std::string>{"Kick.WAV", "keys.aif", "loop.flac", "pad.aiff", "snare.wav", "vox.MP3"}));
}

TEST(FolderWalker, HiddenNamesAreListed) {
    test::TempDir dir;
    touch_wav(dir / "._kick.wav");
    touch_wav(dir / ".hidden.wav");
    touch_wav(dir / ".cache" / "deep.wav");
    EXPECT_EQ(relative_listing(dir.path()), (std::vector<std::string>{"._kick.wav", ".cache/deep.wav", ".hidden.wav"}));
}

TEST(FolderWalker, OrderIsComponentWiseAndBytewise) {
    test::TempDir dir;
    // Folder a comes before a b.wav because its component is a bare prefix; then space (0x20), -
    // (0x2D) and . (0x2E) decide. Comparing whole strings instead would move a/x.wav behind a.wav,
    // as / is 0x2F.
    for (const char* name : {"a.wav", "a-b.wav", "a b.wav", "a/x.wav", "B.wav", "A/z.wav"}) touch_wav(dir / name);
    EXPECT_EQ(relative_listing(dir.path()),
              (std::vector<std::string>{"A/z.wav", "B.wav", "a/x.wav", "a b.wav", "a-b.wav", "a.wav"}));
}

// A tree of many folders at several depths, with names that sort in awkward ways, listed from the
// folder text in several spellings: the listing is exactly the audio files in path order (the
// component-wise comparison of the paths themselves).
TEST(FolderWalker, ManyFoldersListInPathOrder) {
    test::TempDir dir;
    // Folder and file names share a.wav and a, so the two can collide. The non-ASCII name sorts
    // after the ASCII ones only when bytes compare as unsigned.
    const char* folder_names[] = {"a", "a b", "a-b", "A", "a.wav", "b", "\xc3\xa9", "a0", ".h"};
    const char* file_names[] = {"x.wav", "a b.wav", "a.wav", "A.WAV", "z.aif", ".h.wav", "n.txt", "a", "k.flac"};
    // A fixed seed builds the same tree on each run, so a failure can be repeated.
    std::mt19937 rng(3);
    std::vector<fs::path> folders{""};
    std::vector<fs::path> audio;
    for (int i = 0; i < 60; ++i) {
        const fs::path parent = folders[rng() % folders.size()];
        // The empty path stands for the root and has no components, so folders end up at most four
        // levels deep.
        if (std::distance(parent.begin(), parent.end()) < 4) {
            const fs::path folder = parent / folder_names[rng() % std::size(folder_names)];
            fs::create_directories(dir / folder);
            if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
        }
    }
    for (const fs::path& folder : folders) {
        for (const char* name : file_names) {
            // About a third of the names are left out at random. The exists check skips names
            // already taken by a folder, such as a.wav, where no file can be created.
            if (rng() % 3 == 0 || fs::exists(dir / folder / name)) continue;
            touch_text(dir / folder / name);
            if (has_scannable_extension(name)) audio.push_back(folder / name);
        }
    }
    ASSERT_GT(audio.size(), 40u);
    for (const std::string& start : {dir.path().string(), dir.path().string() + "/", dir.path().string() + "//"}) {
        std::vector<fs::path> expected;
        for (const fs::path& relative : audio) expected.push_back(fs::path(start) / relative);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(list_audio_files(start), expected) << start;
    }
}

TEST(FolderWalker, LinksBelowTheStartAreListedButNeverWalked) {
    test::TempDir outside;
    touch_wav(outside / "real.wav");
    touch_wav(outside / "kit" / "inside.wav");
    test::TempDir dir;
    touch_wav(dir / "own.wav");
    fs::create_symlink(outside / "real.wav", dir / "link.wav");
    fs::create_directory_symlink(outside / "kit", dir / "kit_link");
    fs::create_symlink(outside / "gone.wav", dir / "broken.wav");
    // link.wav points to a file and is listed; kit_link points to a folder and is left out, as is
    // broken.wav, whose target does not exist.
    EXPECT_EQ(relative_listing(dir.path()), (std::vector<std::string>{"link.wav", "own.wav"}));

    // A starting point that is itself a link to a folder is walked.
    fs::create_directory_symlink(outside / "kit", dir / "start");
    EXPECT_EQ(list_audio_files((dir / "start").string()), (std::vector<fs::path>{dir / "start" / "inside.wav"}));
}

TEST(FolderWalker, UnreadableFolderIsSkippedAndTheWalkGoesOn) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads folders without permission";
    test::TempDir dir;
    touch_wav(dir / "a" / "one.wav");
    touch_wav(dir / "b" / "locked.wav");
    touch_wav(dir / "c" / "two.wav");
    fs::permissions(dir / "b", fs::perms::none);
    EXPECT_EQ(relative_listing(dir.path()), (std::vector<std::string>{"a/one.wav", "c/two.wav"}));
    // Gives the permissions back so that the temporary folder can be deleted; removing locked.wav
    // needs access to b.
    fs::permissions(dir / "b", fs::perms::owner_all);
}

TEST(FolderWalker, SingleFileAndMissingStart) {
    test::TempDir dir;
    touch_wav(dir / "one.wav");
    touch_text(dir / "notes.txt");
    EXPECT_EQ(list_audio_files((dir / "one.wav").string()), (std::vector<fs::path>{dir / "one.wav"}));
    // The extension rule also applies when the start is itself a file, and a missing or empty
    // start gives an empty list rather than an error.
    EXPECT_TRUE(list_audio_files((dir / "notes.txt").string()).empty());
    EXPECT_TRUE(list_audio_files((dir / "missing").string()).empty());
    EXPECT_TRUE(list_audio_files("").empty());
}

TEST(FolderScan, RecordsCarryTheScannedFolderTextAsGiven) {
    test::TempDir dir;
    touch_wav(dir / "top.wav");
    touch_wav(dir / "sub" / "deep.wav");
    // The trailing slash must survive in folder_path yet not be doubled in filepath, which the
    // comparisons with folder + name below check.
    const std::string folder = dir.path().string() + "/";
    const auto records = scan_directory(folder);
    ASSERT_EQ(records.size(), 2u);
    for (const SampleInfo& record : records) EXPECT_EQ(record.folder_path, folder);
    EXPECT_EQ(records[0].filepath, folder + "sub/deep.wav");
    EXPECT_EQ(records[1].filepath, folder + "top.wav");

    const auto single = scan_directory((dir / "top.wav").string());
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].folder_path, (dir / "top.wav").string());
}

// One call of the batch callback. index is the position after the batch, so it equals the start
// plus the files handed over so far. The defaulted comparison lets whole call sequences be
// compared.
struct BatchCall {
    std::size_t size;
    std::uint64_t index;
    std::uint64_t total;
    std::string last_file;
    bool operator==(const BatchCall&) const = default;
};

class CheckpointPass : public testing::Test {
protected:
    // The zero-padded numbers make name order equal number order, so file(n) sits at position n −
    // 1 of the listing. file() must keep the same pattern.
    void make_files(int count) {
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "s%03d.wav", i + 1);
            touch_text(dir / name, "x");  // the walker judges names only; the inspector here reads nothing
        }
    }
    // refuse_at counts calls from 1, and −1 never matches. The call is stored before it is
    // answered, so a refused batch appears in calls too. options is taken by value, so filling in
    // the inspector leaves the caller's copy unchanged.
    CheckpointScanResult run(CheckpointScanOptions options, std::vector<BatchCall>& calls, int refuse_at = -1) {
        if (!options.inspect) options.inspect = fake_record;
        return scan_directory_with_checkpoint(
            dir.path().string(), options,
            [&](const std::vector<SampleInfo>& batch, std::uint64_t index, std::uint64_t total, const std::string& last) {
                calls.push_back({batch.size(), index, total, last});
                return static_cast<int>(calls.size()) != refuse_at;
            });
    }
    std::string file(int number) const {
        char name[32];
        std::snprintf(name, sizeof name, "s%03d.wav", number);
        return (dir / name).string();
    }
    test::TempDir dir;
};

TEST_F(CheckpointPass, BatchesOfFiftyThenTheRest) {
    make_files(120);
    std::vector<BatchCall> calls;
    const auto result = run({}, calls);
    EXPECT_EQ(calls, (std::vector<BatchCall>{{50, 50, 120, file(50)}, {50, 100, 120, file(100)}, {20, 120, 120, file(120)}}));
    EXPECT_EQ(result.records.size(), 120u);
    EXPECT_EQ(result.checkpoint_index, 120u);
    EXPECT_EQ(result.total, 120u);
    EXPECT_EQ(result.last_file, file(120));
    EXPECT_FALSE(result.stopped);
}

TEST_F(CheckpointPass, StartIndexShiftsTheBatches) {
    make_files(120);
    std::vector<BatchCall> calls;
    CheckpointScanOptions options;
    options.start_index = 37;
    const auto result = run(options, calls);
    // Batches are counted from the start, not from multiples of 50: 37 + 50 = 87, then 120 − 87 =
    // 33. Positions begin at zero, so position 37 is the 38th file.
    EXPECT_EQ(calls, (std::vector<BatchCall>{{50, 87, 120, file(87)}, {33, 120, 120, file(120)}}));
    EXPECT_EQ(result.records.front().filepath, file(38));
}

TEST_F(CheckpointPass, BatchSizeZeroRecordsEveryFile) {
    make_files(3);
    std::vector<BatchCall> calls;
    CheckpointScanOptions options;
    // Zero behaves like a batch size of one, giving three calls for three files.
    options.batch_size = 0;
    run(options, calls);
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(CheckpointPass, StartBeyondTheTotalInspectsNothing) {
    make_files(5);
    std::vector<BatchCall> calls;
    CheckpointScanOptions options;
    options.start_index = 99;
    const auto result = run(options, calls);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(result.records.empty());
    // The checkpoint is pulled back to the total, 5, instead of keeping 99, and last_file stays
    // empty because no batch was delivered.
    EXPECT_EQ(result.checkpoint_index, 5u);
    EXPECT_EQ(result.last_file, "");
}

TEST_F(CheckpointPass, EmptyFolderCallsNothing) {
    std::vector<BatchCall> calls;
    const auto result = run({}, calls);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(result.total, 0u);
    EXPECT_EQ(result.checkpoint_index, 0u);
}

TEST_F(CheckpointPass, ResumesAfterTheLastFileWhenItIsStillListed) {
    make_files(10);
    std::vector<BatchCall> calls;
    CheckpointScanOptions options;
    options.start_index = 4;           // stale: two files before the checkpoint were removed
    options.resume_after = file(6);
    fs::remove(file(1));
    fs::remove(file(2));
    const auto result = run(options, calls);
    // Eight files remain, s003 to s010. s006 is now at position 3, so the pass takes up s007 and
    // the three after it.
    ASSERT_EQ(result.records.size(), 4u);
    EXPECT_EQ(result.records.front().filepath, file(7));

    calls.clear();
    options.resume_after = (dir / "gone.wav").string();  // not listed: the stored index counts
    const auto by_index = run(options, calls);
    EXPECT_EQ(by_index.records.front().filepath, file(7));  // position 4 of the present order
}

TEST_F(CheckpointPass, RefusedBatchStopsThePassAtTheLastAcceptedCheckpoint) {
    make_files(120);
    std::vector<BatchCall> calls;
    const auto result = run({}, calls, /*refuse_at=*/2);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(calls.size(), 2u);
    // The second batch was inspected and stays in records, but the checkpoint does not move past
    // the first. Resuming from 50 therefore hands over files 51 to 100 again.
    EXPECT_EQ(result.checkpoint_index, 50u);
    EXPECT_EQ(result.last_file, file(50));
    EXPECT_EQ(result.records.size(), 100u);
}

TEST_F(CheckpointPass, PassWithoutRecordsMakesTheSameCallsAndCountsThem) {
    make_files(120);
    for (const int refuse_at : {-1, 2}) {
        SCOPED_TRACE(refuse_at);
        CheckpointScanOptions options;
        options.threads = 4;
        std::vector<BatchCall> kept_calls;
        const auto kept = run(options, kept_calls, refuse_at);
        options.keep_records = false;
        std::vector<BatchCall> calls;
        const auto counted = run(options, calls, refuse_at);
        EXPECT_EQ(calls, kept_calls);
        EXPECT_TRUE(counted.records.empty());
        // With records dropped, inspected is the count that remains, and it must match the number
        // of records the other pass kept, with or without a refusal.
        EXPECT_EQ(counted.inspected, kept.records.size());
        EXPECT_EQ(kept.inspected, kept.records.size());
        EXPECT_EQ(counted.checkpoint_index, kept.checkpoint_index);
        EXPECT_EQ(counted.last_file, kept.last_file);
        EXPECT_EQ(counted.stopped, kept.stopped);
    }
}

TEST_F(CheckpointPass, ManyThreadsGiveExactlyTheOneThreadPass) {
    make_files(230);
    // Inspection that finishes out of order: later files often finish first.
    const Inspector slow_and_uneven = [](const std::string& path) {
        // Each thread owns its generator, so no lock is needed, and seeding by thread id tends to
        // give the threads different delays.
        thread_local std::mt19937 random(std::hash<std::thread::id>{}(std::this_thread::get_id()));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
        return fake_record(path);
    };
    // From position 3, 227 files remain: 227 batches of one; 32 of seven and a last of 3; or 4 of
    // fifty and a last of 27.
    for (std::uint64_t batch_size : {1u, 7u, 50u}) {
        SCOPED_TRACE(batch_size);
        CheckpointScanOptions options;
        options.batch_size = batch_size;
        options.start_index = 3;
        options.inspect = slow_and_uneven;
        options.threads = 1;
        std::vector<BatchCall> one_thread_calls;
        const auto one_thread = run(options, one_thread_calls);
        for (const unsigned threads : {8u, 0u}) {  // 0: threads added while the pass runs
            SCOPED_TRACE(threads);
            options.threads = threads;
            std::vector<BatchCall> many_thread_calls;
            const auto many_threads = run(options, many_thread_calls);
            EXPECT_EQ(many_thread_calls, one_thread_calls);
            EXPECT_EQ(many_threads.records, one_thread.records);
            EXPECT_EQ(many_threads.checkpoint_index, one_thread.checkpoint_index);
            EXPECT_EQ(many_threads.last_file, one_thread.last_file);
        }
    }
}

TEST_F(CheckpointPass, InspectionThreadsGrowOnlyWhileTheBatchesWaitForThem) {
    if (std::thread::hardware_concurrency() < 8) GTEST_SKIP() << "needs at least 8 cores";
    make_files(200);
    std::mutex mutex;
    std::set<std::thread::id> inspecting;
    const auto inspector = [&](std::chrono::microseconds cost) -> Inspector {
        // cost is captured by value because the returned lambda outlives that parameter. The sleep
        // comes before the lock; inside it, the inspections would run one at a time.
        return [&, cost](const std::string& path) {
            std::this_thread::sleep_for(cost);
            std::lock_guard lock(mutex);
            inspecting.insert(std::this_thread::get_id());
            return fake_record(path);
        };
    };
    // With slow batches, ten inspections of 100 µs take about 1 ms against 15 ms in the callback,
    // so even one thread keeps ahead. With slow inspection, 200 × 3 ms is 600 ms of work and the
    // callback does not wait, so the pass must go beyond four threads.
    const auto threads_used = [&](std::chrono::microseconds inspection, std::chrono::milliseconds per_batch) {
        inspecting.clear();
        CheckpointScanOptions options;
        options.batch_size = 10;
        options.inspect = inspector(inspection);
        std::size_t batches = 0;
        scan_directory_with_checkpoint(dir.path().string(), options,
                                       [&](const std::vector<SampleInfo>&, std::uint64_t, std::uint64_t,
                                           const std::string&) {
                                           ++batches;
                                           std::this_thread::sleep_for(per_batch);
                                           return true;
                                       });
        EXPECT_EQ(batches, 20u);
        return inspecting.size();
    };
    // Slow batches (a disk's commits): the first few threads keep well ahead and stay alone.
    EXPECT_LE(threads_used(std::chrono::microseconds(100), std::chrono::milliseconds(15)), 4u);
    // Slow inspection behind quick batches: threads are added while the batches wait.
    EXPECT_GT(threads_used(std::chrono::microseconds(3000), std::chrono::milliseconds(0)), 4u);
}

TEST_F(CheckpointPass, InspectionFailureReachesTheCaller) {
    make_files(20);
    CheckpointScanOptions options;
    options.threads = 4;
    options.inspect = [this](const std::string& path) -> SampleInfo {
        // With several threads this can be thrown away from the calling thread, where an escaping
        // exception would end the program, so the pass has to carry it back.
        if (path == file(15)) throw std::runtime_error("unreadable");
        return fake_record(path);
    };
    std::vector<BatchCall> calls;
    EXPECT_THROW(run(options, calls), std::runtime_error);
}

}  // namespace
}  // namespace tessaloom::audio_engine
