// Kit folders survive a kill: an engine process is killed (SIGKILL) at many points while it
// writes kits through the generate, swap-pad, sync-kit and export routes, the expansion builder
// and the kit polish, onto new and existing kit folders; and while it delivers kits (download,
// loop chop, export to an MPC, drive sync, Send to MPC 3) onto a tmpfs and onto a FAT volume,
// also between the two renames of a replacement. After every kill each kit folder is absent,
// the complete old kit or the complete new one (every sample its track file or manifest names
// exists), and the next write (or start) puts back a kit left under its hidden name and sweeps
// away what the killed writers left staged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "auto_producer/mpc_export.h"

#include "expansion_builder/builder_state.h"
#include "kit_formats/kit_formats.h"
#include "mpc_exporter/track_file_reader.h"
#include "records/record_codec.h"
#include "sample_enhancer/kit_polish.h"
#include "server/app_state.h"
#include "server/delivery_routes.h"
#include "server/kit_routes.h"
#include "server/mpc3_install.h"
#include "server/quick_delivery_routes.h"
#include "server/removable_drives.h"
#include "staged_folder.h"
#include "support/fat_volume.h"
#include "support/kit_files.h"
#include "support/mount_namespace.h"
#include "support/scoped_variable.h"
#include "support/temp_env.h"
#include "support/test_wav.h"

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

// True when the process id in a staging entry's or a note's name (".kit-stage-<pid>-…",
// ".tessaloom-staged-<pid>-…", "<pid>-…") belongs to a running process. The sweep leaves those:
// on a busy machine another process may have taken over a killed writer's id.
bool made_by_a_running_process(const fs::path& entry) {
    const std::string file_name = entry.filename().string();
    std::string_view name = file_name;
    for (const std::string_view prefix : {staged_folder_prefix, staged_file_prefix}) {
        if (name.substr(0, prefix.size()) == prefix) name.remove_prefix(prefix.size());
    }
    long long pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    return error == std::errc() && end != name.data() && pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// What the sweep must have removed: the staging entries below `folder` of no running process.
std::vector<fs::path> stale_leftovers(const fs::path& folder) {
    std::vector<fs::path> found = staging_entries(folder);
    std::erase_if(found, made_by_a_running_process);
    return found;
}

// Makes entries look as old as leftovers past the sweep age.
void age(const std::vector<fs::path>& entries) {
    for (const fs::path& entry : entries) {
        const struct timeval old[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
        ::lutimes(entry.c_str(), old);
    }
}

// The sizes of the files below `folder` by relative path: a kit put back is the same kit.
std::map<std::string, std::uintmax_t> file_sizes(const fs::path& folder) {
    std::map<std::string, std::uintmax_t> sizes;
    if (!fs::exists(folder)) return sizes;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) sizes[entry.path().lexically_relative(folder).string()] = entry.file_size();
    }
    return sizes;
}

// The hidden names a replacement by two renames gives the old folder meanwhile
// (".kit-stage-…-was-<name>" beside it).
std::set<fs::path> hidden_previous_of(const fs::path& kit_folder) {
    const std::string suffix = "-was-" + kit_folder.filename().string();
    std::set<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(kit_folder.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(staged_folder_prefix, 0) == 0 && name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            found.insert(entry.path());
        }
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
    // `delay`, and checks every kit in `outputs` (by default the two output folders).
    void kill_during(const std::function<void()>& write, std::chrono::microseconds delay, bool repeat,
                     const std::string& what, const std::vector<fs::path>& outputs = {}) {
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
        for (const fs::path& output : outputs.empty() ? std::vector<fs::path>{out_, exports_} : outputs) {
            expect_only_complete_kits(output, what + " at " + std::to_string(delay.count()) + " us");
        }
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
    age(leftovers);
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
    age(leftovers);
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
    age(leftovers);
    polish();
    EXPECT_EQ(incompleteness(out_ / "Polished"), "");
    EXPECT_EQ(staging_entries(out_), std::vector<fs::path>{});
}

// ---- Kit deliveries ----

// One way of handing a kit out, writing alternately the two kits of one name.
struct Delivery {
    std::string what;
    std::function<void()> write;
    std::vector<fs::path> kit_folders;  // what it writes; each complete after a write
};

class DeliveryKillTest : public KillTest {
protected:
    fs::path notes_ = env_.root() / "notes";

    // The notes of replacements by two renames whose writer is gone (a note being written is a
    // hidden staged file).
    std::set<std::string> notes() const {
        std::set<std::string> names = test::entry_names(notes_);
        std::erase_if(names, [](const std::string& name) { return is_staging_name(name) || made_by_a_running_process(name); });
        return names;
    }

    // Two kits named "Drums" with different samples, and two drum loops.
    void make_sources() {
        for (std::size_t i = 0; i < 2; ++i) {
            SyncKitRequest request;
            request.kit_name = "Drums";
            request.output_dir = (env_.root() / (i == 0 ? "a" : "b")).string();
            request.is_mpce = false;
            request.selected_samples = library(i == 0 ? "Old" : "New", 16);
            (void)sync_kit_handler(request);
            kits_[i] = env_.root() / (i == 0 ? "a" : "b") / "Drums";
            ASSERT_EQ(incompleteness(kits_[i]), "");
            std::vector<std::size_t> hits;
            for (std::size_t hit = 0; hit < 16; ++hit) hits.push_back(hit * (5000 + 500 * i) + 100);
            loops_[i] = env_.root() / ("loop " + std::to_string(i) + ".wav");
            test::write_wav(loops_[i], test::clicks(44100, 2.0, hits), test::WavSpec{});
        }
    }

    // The deliveries onto the volume at `card` (the drive; the home folder, the chop output and
    // the export target are folders on it too).
    std::vector<Delivery> deliveries(const fs::path& card) {
        const fs::path home = card / "home";
        const fs::path mpc3_expansions = home / "Library" / "Application Support" / "Akai" / "MPC 3" / "Expansions";
        fs::create_directories(mpc3_expansions);
        const auto kit = [this] { return kits_[++round_ % 2].string(); };
        return {
            {"downloading", [kit] { (void)download_kit(DownloadKitQuery{kit()}); }, {home / "Downloads" / "Drums"}},
            {"chopping a loop",
             [this, card] {
                 AutoChopLoopPayload payload;
                 payload.audio_path = loops_[++round_ % 2].string();
                 payload.kit_name = "Chops";
                 payload.output_dir = (card / "chops").string();
                 (void)auto_chop_loop_handler(payload);
             },
             {card / "chops" / "Chops"}},
            {"exporting to an MPC",
             [kit, card] { (void)auto_producer::export_to_mpc_roundtrip(kit(), "custom", (card / "exports").string(), {}); },
             {card / "exports" / "Drums"}},
            {"syncing to the drive", [kit, card] { (void)server::sync_kit_to_drive(kit(), card.string(), std::nullopt); },
             {card / "Expansions" / "Drums"}},
            {"sending to MPC 3", [kit] { (void)server::install_kit_for_mpc3(kit()); },
             {home / "Music" / "MPC Expansions" / "Drums", mpc3_expansions / "Drums"}},
        };
    }

    // Kills the delivery between the two renames of its replacement: the kit is missing under
    // its name and waits, complete, under its hidden one; the next start (`at_start`) puts it
    // back, or the next write does and then replaces it.
    void kill_between_renames(const Delivery& delivery, bool at_start) {
        const fs::path& kit_folder = delivery.kit_folders.front();
        const std::map<std::string, std::uintmax_t> before = file_sizes(kit_folder);
        ASSERT_FALSE(before.empty()) << delivery.what;
        // Earlier kills may have left old folders under hidden names that wait for the sweep age.
        const std::set<fs::path> hidden_before = hidden_previous_of(kit_folder);
        const std::set<std::string> notes_before = notes();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            inject_no_folder_exchange([] { ::raise(SIGKILL); });
            delivery.write();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << delivery.what << " never replaced its kit by two renames";
        EXPECT_FALSE(fs::exists(kit_folder)) << delivery.what;
        std::vector<fs::path> hidden;
        for (const fs::path& entry : hidden_previous_of(kit_folder)) {
            if (!hidden_before.count(entry)) hidden.push_back(entry);
        }
        ASSERT_EQ(hidden.size(), 1u) << delivery.what;
        EXPECT_EQ(incompleteness(hidden.front()), "") << delivery.what;
        EXPECT_NE(notes(), notes_before) << delivery.what << ": the replacement left no note; the notes folder holds "
                                         << testing::PrintToString(test::entry_names(notes_));
        if (at_start) {
            recover_interrupted_replacements();
            EXPECT_EQ(file_sizes(kit_folder), before) << delivery.what << ": the old kit is back";
            EXPECT_EQ(notes(), std::set<std::string>{}) << delivery.what;
        } else {
            delivery.write();
            EXPECT_EQ(incompleteness(kit_folder), "") << delivery.what;
        }
        EXPECT_FALSE(fs::exists(hidden.front())) << delivery.what;
    }

    // Every delivery onto the volume at `card`, killed at moments spread over two of its writes
    // and between the two renames of a replacement.
    void kill_deliveries(const fs::path& card) {
        make_sources();
        const fs::path bin = env_.root() / "bin";
        fs::create_directories(bin);
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 0\n";
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        // The downloads' reveal finds no session bus and an xdg-open that does nothing.
        test::ScopedVariable path_variable("PATH", bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
        test::ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        test::ScopedVariable runtime("XDG_RUNTIME_DIR", std::nullopt);
        test::ScopedVariable home("HOME", (card / "home").string());
        test::ScopedVariable volume_root("TESSALOOM_VOLUME_ROOT", card.parent_path().string());
        set_replacement_notes_folder(notes_);

        const std::vector<Delivery> all = deliveries(card);
        for (std::size_t step = 0; step < all.size(); ++step) {
            const Delivery& delivery = all[step];
            const auto started = std::chrono::steady_clock::now();
            delivery.write();
            const auto took =
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
            std::vector<fs::path> outputs;
            for (const fs::path& kit_folder : delivery.kit_folders) {
                ASSERT_EQ(incompleteness(kit_folder), "") << delivery.what;
                outputs.push_back(kit_folder.parent_path());
            }
            // Half the kills land in a write onto no kit, half in rebuilds. The schedule only
            // spreads them over the writes; no result depends on how long a write takes.
            constexpr int kills = 5;
            for (int kill = 0; kill < kills; ++kill) {
                for (const fs::path& kit_folder : delivery.kit_folders) fs::remove_all(kit_folder);
                kill_during(delivery.write, took * (2 * kill + 1) / (2 * kills), false, "first " + delivery.what, outputs);
                delivery.write();
                kill_during(delivery.write, took * (2 * kill + 1) / kills, true, delivery.what, outputs);
            }
            delivery.write();
            kill_between_renames(delivery, step % 2 == 0);
        }

        // Time passes; the next write of each delivery (and the next start) leaves no hidden
        // entry behind.
        std::vector<fs::path> leftovers = staging_entries(card);
        for (const fs::path& folder : {kits_[0], kits_[1], notes_}) {
            const std::vector<fs::path> elsewhere = staging_entries(folder);
            leftovers.insert(leftovers.end(), elsewhere.begin(), elsewhere.end());
        }
        EXPECT_FALSE(leftovers.empty()) << "no kill landed part-way through a write";
        age(leftovers);
        for (const Delivery& delivery : all) delivery.write();
        recover_interrupted_replacements();
        for (const Delivery& delivery : all) {
            for (const fs::path& kit_folder : delivery.kit_folders) EXPECT_EQ(incompleteness(kit_folder), "") << delivery.what;
        }
        EXPECT_EQ(stale_leftovers(card), std::vector<fs::path>{});
        for (const fs::path& folder : {kits_[0], kits_[1], notes_}) EXPECT_EQ(stale_leftovers(folder), std::vector<fs::path>{});
        EXPECT_EQ(notes(), std::set<std::string>{});
        set_replacement_notes_folder({});
    }

    std::array<fs::path, 2> kits_;
    std::array<fs::path, 2> loops_;
    int round_ = 0;
};

TEST_F(DeliveryKillTest, DeliveriesAreWholeAfterEveryKillOnTmpfs) {
    const fs::path card = env_.root() / "volumes" / "CARD";
    TESSALOOM_IN_MOUNT_NAMESPACE([&] {
        ASSERT_EQ(test::mount_tmpfs(card, 512ull << 20), std::nullopt);
        kill_deliveries(card);
    });
}

// Removable drives are often FAT32 or exFAT: no exchange, no hard links, so the replacement
// takes two renames and the carried-over files are copies.
TEST_F(DeliveryKillTest, DeliveriesAreWholeAfterEveryKillOnFat) {
    const fs::path card = env_.root() / "volumes" / "CARD";
    const fs::path unavailable = env_.root() / "no FAT volume";
    TESSALOOM_IN_MOUNT_NAMESPACE([&] {
        std::string why_not;
        const std::unique_ptr<test::FatVolume> volume =
            test::FatVolume::mount(card, env_.root() / "image", 256ull << 20, why_not);
        if (!volume) {
            std::ofstream(unavailable) << why_not;
            return;
        }
        std::printf("Deliveries onto the %s volume\n", volume->type().c_str());
        kill_deliveries(card);
    });
    if (fs::exists(unavailable)) GTEST_SKIP() << "no FAT volume can be mounted here: " << test::read_file(unavailable);
}

}  // namespace
}  // namespace tessaloom
