// Kit folders survive a kill: an engine process is killed (SIGKILL) at many points while it
// writes kits through the generate, swap-pad, sync-kit and export routes, the expansion builder
// and the kit polish, onto new and existing kit folders. After every kill each kit folder is the complete old kit or the complete new one
// (every sample its track file or manifest names exists), and the next write sweeps away what
// the killed writers left staged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "expansion_builder/builder_state.h"
#include "kit_formats/kit_formats.h"
#include "mpc_exporter/track_file_reader.h"
#include "records/record_codec.h"
#include "sample_enhancer/kit_polish.h"
#include "server/app_state.h"
#include "server/delivery_routes.h"
#include "server/kit_routes.h"
#include "staged_folder.h"
#include "support/kit_files.h"
#include "support/temp_env.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;

bool is_staging_name(const std::string& name) {
    return name.rfind(staged_folder_prefix, 0) == 0 || name.rfind(staged_file_prefix, 0) == 0;
}

void collect_sample_files(const Json& value, std::vector<std::string>& out) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.key() == "sampleFile" && it.value().is_string() && !it.value().get<std::string>().empty()) {
                out.push_back(it.value());
            } else {
                collect_sample_files(it.value(), out);
            }
        }
    } else if (value.is_array()) {
        for (const Json& item : value) collect_sample_files(item, out);
    }
}

// Empty when `folder` is a complete kit or export package, else what is wrong with it.
std::string incompleteness(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        const fs::path& path = entry.path();
        if (path.extension() == ".xtd") {
            const std::string name = path.stem().string();
            if (!fs::exists(folder / "Expansion.xml")) return "no Expansion.xml";
            std::vector<std::string> samples;
            collect_sample_files(test::read_track_file(path).document, samples);
            if (samples.empty()) return "a track file naming no sample";
            for (const std::string& sample : samples) {
                if (!fs::exists(folder / (name + "_[TrackData]") / sample)) return "missing sample " + sample;
            }
            return "";
        }
        if (path.filename() == "kit.json") {
            const Json manifest = Json::parse(test::read_file_bytes(path));
            for (const Json& pad : manifest.at("pads")) {
                if (!fs::exists(folder / pad.at("file").get<std::string>())) return "missing " + pad.at("file").get<std::string>();
            }
            return "";
        }
    }
    return "neither a track file nor a manifest";
}

// Every visible folder under `output` (and one level below, for export packages) is complete.
void expect_only_complete_kits(const fs::path& output, const std::string& when) {
    if (!fs::exists(output)) return;
    for (const auto& entry : fs::directory_iterator(output)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() || is_staging_name(name)) continue;
        if (name == "Format Exports") {
            expect_only_complete_kits(entry.path(), when);
            continue;
        }
        EXPECT_EQ(incompleteness(entry.path()), "") << entry.path() << " after a kill " << when;
    }
}

std::vector<fs::path> staging_entries(const fs::path& folder) {
    std::vector<fs::path> found;
    if (!fs::exists(folder)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (is_staging_name(entry.path().filename().string())) found.push_back(entry.path());
    }
    return found;
}

class KillTest : public ::testing::Test {
protected:
    test::TempEnv env_;
    fs::path out_ = env_.root() / "out";
    fs::path exports_ = env_.root() / "exports";

    std::vector<SampleInfo> library(const std::string& prefix, std::size_t count) {
        std::vector<SampleInfo> records;
        for (std::size_t i = 0; i < count; ++i) {
            const fs::path path = env_.root() / "lib" / (prefix + " " + std::to_string(i + 1) + ".wav");
            if (!fs::exists(path)) {
                test::write_one_shot(path, 0.3, 44100, test::SampleEncoding::pcm24, 2, 60.0 + 7.0 * i);
            }
            records.push_back(test::sample_record(path, i % 2 == 0 ? "Kick" : "Snare"));
        }
        return records;
    }

    // Starts a writer process that runs `write` again and again (or once), kills it after
    // `delay`, and checks every kit.
    void kill_during(const std::function<void()>& write, std::chrono::microseconds delay, bool repeat,
                     const std::string& what) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            do write();
            while (repeat);
            ::_exit(0);
        }
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        expect_only_complete_kits(out_, what + " at " + std::to_string(delay.count()) + " us");
        expect_only_complete_kits(exports_, what + " at " + std::to_string(delay.count()) + " us");
    }
};

TEST_F(KillTest, KitFoldersAreWholeAfterEveryKill) {
    AppState state = make_app_state();
    const std::vector<SampleInfo> first = library("Old", 16);
    const std::vector<SampleInfo> second = library("New", 16);

    const auto sync = [&](const std::string& kit, const std::vector<SampleInfo>& pads) {
        SyncKitRequest request;
        request.kit_name = kit;
        request.output_dir = out_.string();
        request.is_mpce = false;
        request.selected_samples = pads;
        (void)sync_kit_handler(request);
    };
    int round = 0;
    const auto sync_alternating = [&] { sync("Existing", ++round % 2 == 0 ? first : second); };
    const auto generate = [&] {
        GenerateRequest request = records::decode_json_text<GenerateRequest>(
                                      Json{{"model_name", ""}, {"base_url", ""}, {"output_dir", out_.string()},
                                           {"pre_scanned_samples", records::encode(++round % 2 == 0 ? first : second)}}
                                          .dump())
                                      .value.value();
        (void)generate_kit_handler(state, request);
    };
    const auto swap_pad = [&] {
        SwapPadRequest request = records::decode_json_text<SwapPadRequest>(
                                     Json{{"current_samples", records::encode(first)},
                                          {"pad_index", ++round % 16},
                                          {"pre_scanned_samples", records::encode(second)},
                                          {"kit_name", "Existing"},
                                          {"output_dir", out_.string()}}
                                         .dump())
                                     .value.value();
        (void)swap_pad_handler(state, request);
    };
    std::vector<std::string> sources;
    for (const SampleInfo& sample : first) sources.push_back(sample.filepath);
    const auto export_package = [&] {
        ExportRequest request{"mpc", "Package", exports_.string(), sources};
        (void)export_kit(request);
    };

    sync("Existing", first);
    ASSERT_EQ(incompleteness(out_ / "Existing"), "");

    using std::chrono::microseconds;
    for (int step = 0; step < 8; ++step) {
        const microseconds early(500 + step * 4000);    // within the first build
        const microseconds later(3000 + step * 23000);  // somewhere in a run of rebuilds
        kill_during([&] { sync("New " + std::to_string(step), second); }, early, false, "writing a new kit");
        kill_during(sync_alternating, later, true, "rebuilding a kit");
        kill_during(generate, later, true, "generating");
        kill_during(swap_pad, later, true, "swapping a pad");
        kill_during(export_package, early + later, true, "exporting");
    }

    // The kills did land part-way through writes: they left staging entries behind.
    const std::vector<fs::path> leftovers = staging_entries(env_.root());
    EXPECT_FALSE(leftovers.empty());
    // Time passes; the next writes in those folders leave no staging entry behind.
    for (const fs::path& leftover : leftovers) {
        const struct timeval old[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
        ::lutimes(leftover.c_str(), old);
    }
    sync("Existing", second);
    export_package();
    EXPECT_EQ(incompleteness(out_ / "Existing"), "");
    EXPECT_EQ(staging_entries(out_), std::vector<fs::path>{});
    EXPECT_EQ(staging_entries(exports_), std::vector<fs::path>{});
}

// The expansion builder converts copies of kits into a target folder, replacing the expansions of
// an earlier build: a kill leaves each expansion whole, old or new.
TEST_F(KillTest, ExpansionsAreWholeAfterEveryKill) {
    const fs::path source = env_.root() / "source";
    const std::vector<SampleInfo> pads = library("Hit", 16);
    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
        SyncKitRequest request;
        request.kit_name = name;
        request.output_dir = source.string();
        request.is_mpce = false;
        request.selected_samples = pads;
        (void)sync_kit_handler(request);
        ASSERT_EQ(incompleteness(source / name), "") << name;
    }
    const auto build = [&] {
        ExpansionBuilderState builder;
        BuildOptions options;
        options.source = source.string();
        options.target = out_.string();
        (void)builder.run_build(options);
    };
    build();
    for (const char* name : {"Alpha", "Beta", "Gamma"}) ASSERT_EQ(incompleteness(out_ / name), "") << name;

    for (int step = 0; step < 12; ++step) {
        kill_during(build, std::chrono::microseconds(1000 + step * 9000), true, "building expansions");
    }
    const std::vector<fs::path> leftovers = staging_entries(out_);
    EXPECT_FALSE(leftovers.empty());
    for (const fs::path& leftover : leftovers) {
        const struct timeval old[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
        ::lutimes(leftover.c_str(), old);
    }
    build();
    for (const char* name : {"Alpha", "Beta", "Gamma"}) EXPECT_EQ(incompleteness(out_ / name), "") << name;
    EXPECT_EQ(staging_entries(out_), std::vector<fs::path>{});
}

// Polishing rewrites a kit's samples and track file; alternating sample lists give the samples
// other names each time, so the old track file's samples are pruned by the next polish.
TEST_F(KillTest, PolishedKitsAreWholeAfterEveryKill) {
    const std::vector<SampleInfo> first = library("Old", 16);
    const std::vector<SampleInfo> second = library("New", 16);
    SyncKitRequest request;
    request.kit_name = "Polished";
    request.output_dir = out_.string();
    request.is_mpce = false;
    request.selected_samples = first;
    (void)sync_kit_handler(request);
    ASSERT_EQ(incompleteness(out_ / "Polished"), "");
    int round = 0;
    const auto polish = [&] {
        (void)enhancer::polish_kit(out_ / "Polished", "Polished", ++round % 2 == 0 ? first : second, {},
                                   enhancer::get_preset_by_vibe(""), "3.10");
    };
    for (int step = 0; step < 10; ++step) {
        kill_during(polish, std::chrono::microseconds(2000 + step * 37000), true, "polishing");
    }
    const std::vector<fs::path> leftovers = staging_entries(out_);
    EXPECT_FALSE(leftovers.empty());
    for (const fs::path& leftover : leftovers) {
        const struct timeval old[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
        ::lutimes(leftover.c_str(), old);
    }
    polish();
    EXPECT_EQ(incompleteness(out_ / "Polished"), "");
    EXPECT_EQ(staging_entries(out_), std::vector<fs::path>{});
}

}  // namespace
}  // namespace tessaloom
