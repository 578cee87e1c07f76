// Kit duplicate scan of many entries naming the same few files: POST /api/duplicates/scan-kit over
// real HTTP with 2,000, 8,000, 16,000 and 64,000 entries, in three shapes:
//   0 - one file, the same record over and over, no pad index (one entry given many times);
//   1 - sixteen files on pads 1 to 16, that kit repeated (each file on every pad of its own);
//   2 - one file under 64 names (hard links), each name repeated.
// The time covers decoding the body, the detection (sizes, fingerprints, comparisons) and the
// JSON reply. Floor in the same run, alternating with ours: what any scan of these entries must
// do at the least, in this process: decode the same body into its records, ask the size of every
// entry's file once (the report carries each entry's size), and read each distinct file once.
// Goal: near-linear growth; 16,000 entries well under a second. For example
//   tessaloom_bench --benchmark_filter=ScanKitSameFile
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "json.h"
#include "records/record_codec.h"
#include "server/app_state.h"
#include "server/duplicate_routes.h"
#include "support/kit_files.h"
#include "support/side_by_side.h"
#include "support/test_server.h"
#include "support/test_wav.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;

fs::path bench_root() { return fs::temp_directory_path() / "tessaloom-scan-kit-bench"; }

struct KitFiles {
    std::vector<fs::path> pads;   // sixteen different one-shots
    std::vector<fs::path> names;  // 64 names of the first one
};

const KitFiles& kit_files() {
    static std::once_flag once;
    static KitFiles files;
    std::call_once(once, [] {
        fs::remove_all(bench_root());
        fs::create_directories(bench_root() / "names");
        for (int pad = 0; pad < 16; ++pad) {
            const fs::path path = bench_root() / ("pad " + std::to_string(pad + 1) + ".wav");
            test::write_wav(path, test::noise_burst(44100, 0.25, 0.2, 0.8, 1, static_cast<std::uint32_t>(pad + 1)),
                            test::WavSpec{});
            files.pads.push_back(path);
        }
        for (int name = 0; name < 64; ++name) {
            const fs::path link = bench_root() / "names" / ("take " + std::to_string(name) + ".wav");
            fs::create_hard_link(files.pads[0], link);
            files.names.push_back(link);
        }
    });
    return files;
}

// Pads differ in brightness, so no two files are acoustic twins.
SampleInfo entry(const fs::path& path, std::optional<std::uint64_t> pad, std::size_t file) {
    SampleInfo record;
    record.filepath = path.string();
    record.filename = path.filename().string();
    record.category_heuristic = "Kick";
    record.duration = 0.25f;
    record.note = "C";
    record.brightness = 500.0f + 300.0f * static_cast<float>(file);
    record.peak_db = -1.0f;
    record.rms_db = -12.0f;
    record.pad_index = pad;
    return record;
}

std::string scan_body(int shape, std::size_t count) {
    const KitFiles& files = kit_files();
    std::vector<SampleInfo> samples;
    samples.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (shape == 0) {
            samples.push_back(entry(files.pads[0], std::nullopt, 0));
        } else if (shape == 1) {
            samples.push_back(entry(files.pads[i % 16], i % 16, i % 16));
        } else {
            samples.push_back(entry(files.names[i % files.names.size()], std::nullopt, 0));
        }
    }
    return Json{{"samples", records::encode(samples)}}.dump();
}

// The floor: decode, one size query per entry, one read of each distinct file.
bool floor_work(const std::string& body) {
    const auto decoded = records::decode_json_text<ScanKitDuplicatesRequest>(body);
    if (!decoded.ok()) return false;
    std::set<std::string> distinct;
    std::uint64_t total = 0;
    for (const SampleInfo& sample : decoded.value->samples) {
        struct stat info {};
        if (::stat(sample.filepath.c_str(), &info) == 0) total += static_cast<std::uint64_t>(info.st_size);
        distinct.insert(sample.filepath);
    }
    for (const std::string& path : distinct) total += test::read_file(path).size();
    benchmark::DoNotOptimize(total);
    return true;
}

void BM_ScanKitSameFile(benchmark::State& state) {
    const int shape = static_cast<int>(state.range(0));
    const auto count = static_cast<std::size_t>(state.range(1));
    const std::string body = scan_body(shape, count);
    static std::unique_ptr<testing::TestServer> server = std::make_unique<testing::TestServer>(AppState{});
    const auto scan = [&body]() -> std::string {
        const auto reply = testing::raw_request(
            server->port(), testing::make_request("POST", "/api/duplicates/scan-kit",
                                                  {{"Host", "127.0.0.1:8001"}, {"Content-Type", "application/json"}},
                                                  body));
        return reply.status == 200 ? reply.body : std::string();
    };
    const std::string first = scan();
    if (first.empty()) {
        state.SkipWithError("the scan failed");
        return;
    }
    bench::SideBySide job;
    job.rounds = 5;
    job.ours = [&scan] { return !scan().empty(); };
    job.theirs = [&body] { return bench::run_in_process_timed([&body] { return floor_work(body); }); };
    job.theirs_memory = [] { return std::uint64_t{0}; };
    bench::run_side_by_side(state, job);
    const Json report = Json::parse(first);
    state.counters["entries"] = static_cast<double>(count);
    state.counters["groups"] = report["duplicate_groups_count"].get<double>();
    state.counters["duplicates"] = report["total_duplicates_found"].get<double>();
}

BENCHMARK(BM_ScanKitSameFile)
    ->ArgsProduct({{0, 1, 2}, {2000, 8000, 16000, 64000}})
    ->ArgNames({"shape", "entries"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
}  // namespace tessaloom
