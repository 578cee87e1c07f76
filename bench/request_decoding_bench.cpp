// Memory and time of decoding large request bodies: 10, 50 and 100 MiB of JSON holding numbers,
// objects (sample records) or strings (file paths). Each run forks a child that reads the body,
// marks its resident memory, decodes, and reports the peak resident memory the decoding added on
// top of the body it was given, and how long it took.
//
// Decoders:
//   route    the record the body goes to: the numbers to sync-kit's record (a well-formed body of
//            the wrong shape, refused with 422 as the engine does), the objects to sync-kit's
//            record, the strings to the kit-format export's record;
//   any      any JSON value, kept whole (the /api/mcp route);
//   python3  json.loads of the same file, measured the same way inside the interpreter;
//   jq       `jq length` on the same file (the whole process: its peak less jq's own peak for an
//            empty document, time including reading the file).
// Counters: body_MiB; extra_MiB (peak added by decoding); ratio = (body + extra) / body, the peak
// of a request's memory against its size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>

#include "kit_formats/kit_formats.h"
#include "records/json_text.h"
#include "records/record_codec.h"
#include "server/delivery_routes.h"

namespace {

namespace fs = std::filesystem;
using namespace tessaloom;

enum class BodyKind { numbers, objects, strings };
enum class Decoder { route, any, python3, jq };

const char* kind_name(BodyKind kind) {
    switch (kind) {
        case BodyKind::numbers: return "numbers";
        case BodyKind::objects: return "objects";
        case BodyKind::strings: return "strings";
    }
    return "";
}

fs::path bench_root() { return fs::temp_directory_path() / "tessaloom-request-bench"; }

SampleInfo sample_record(std::mt19937& random, std::size_t index) {
    static const char* categories[] = {"Kick", "Snare", "Hat", "Clap", "Perc", "Bass", "Vox"};
    SampleInfo sample;
    const std::string category = categories[index % 7];
    sample.filename = category + " " + std::to_string(index) + ".wav";
    sample.filepath = "/home/beatmaker/Samples/Drums/" + category + "/" + sample.filename;
    sample.category_heuristic = category;
    sample.duration = 0.05 + (random() % 4000) / 1000.0;
    sample.sample_rate = index % 3 == 0 ? 48000 : 44100;
    sample.channels = index % 2 == 0 ? 2 : 1;
    sample.bit_depth = index % 4 == 0 ? 16 : 24;
    sample.bpm = index % 5 == 0 ? 0.0f : 80.0f + static_cast<float>(random() % 100);
    return sample;
}

// `bytes` of JSON (give or take the last entry) of the given kind, the same in every run.
std::string make_body(BodyKind kind, std::size_t bytes) {
    std::mt19937 random(7);
    std::string body;
    body.reserve(bytes + 4096);
    std::string tail;
    switch (kind) {
        case BodyKind::numbers: body = "["; tail = "]"; break;
        case BodyKind::objects:
            body = R"({"kit_name":"Bench","output_dir":"/tmp/bench","is_mpce":false,"selected_samples":[)";
            tail = "]}";
            break;
        case BodyKind::strings:
            body = R"({"format_id":"mpc","kit_name":"Bench","output_dir":"/tmp/bench","sample_paths":[)";
            tail = "]}";
            break;
    }
    for (std::size_t i = 0; body.size() + tail.size() < bytes; ++i) {
        if (i > 0) body.push_back(',');
        switch (kind) {
            case BodyKind::numbers:
                // Levels, counts and times as a page would send them.
                switch (i % 4) {
                    case 0: body += std::to_string(random() % 128); break;
                    case 1: body += records::format_double(static_cast<double>(random() % 100000) / 100000.0); break;
                    case 2: body += std::to_string(-static_cast<long>(random() % 100000)); break;
                    default: body += records::format_double(static_cast<double>(random() % 10000) * 1e-7); break;
                }
                break;
            case BodyKind::objects: body += records::dump_compact(records::encode(sample_record(random, i))); break;
            case BodyKind::strings: {
                const std::string folder = i % 3 == 0 ? "Drums/Kicks" : (i % 3 == 1 ? "Melodic/Keys/Rhodes" : "FX");
                records::append_json_string(body, "/home/beatmaker/Samples/" + folder + "/Take " + std::to_string(i) +
                                                      (i % 2 == 0 ? ".wav" : " (bounced).aif"));
                break;
            }
        }
    }
    body += tail;
    return body;
}

const fs::path& body_file(BodyKind kind, std::size_t mebibytes) {
    static std::mutex mutex;
    static std::map<std::pair<BodyKind, std::size_t>, fs::path> files;
    std::lock_guard guard(mutex);
    auto& file = files[{kind, mebibytes}];
    if (file.empty()) {
        fs::create_directories(bench_root());
        file = bench_root() / (std::string(kind_name(kind)) + "-" + std::to_string(mebibytes) + ".json");
        if (!fs::exists(file) || fs::file_size(file) < mebibytes * 1024 * 1024 - 8192) {
            std::ofstream(file, std::ios::binary | std::ios::trunc) << make_body(kind, mebibytes * 1024 * 1024);
        }
    }
    return file;
}

std::size_t status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::stoull(line.substr(prefix.size()));
    }
    return 0;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Measured {
    double extra_kib = -1;
    double seconds = 0;
    bool accepted = false;
};

// Our decoders, in a child process so every run starts from the same memory.
Measured measure_ours(BodyKind kind, Decoder decoder, const fs::path& file) {
    int channel[2];
    if (::pipe(channel) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string body;
        body.resize(fs::file_size(file));
        std::ifstream(file, std::ios::binary).read(body.data(), static_cast<std::streamsize>(body.size()));
        const std::size_t before = status_kib("VmRSS");
        reset_peak();
        const auto start = std::chrono::steady_clock::now();
        bool accepted = false;
        if (decoder == Decoder::any) {
            accepted = records::parse_any_json(body).ok();
        } else if (kind == BodyKind::strings) {
            accepted = records::decode_json_text<ExportRequest>(body).ok();
        } else {
            accepted = records::decode_json_text<SyncKitRequest>(body).ok();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const Measured measured{static_cast<double>(status_kib("VmHWM") - before), seconds, accepted};
        (void)!::write(channel[1], &measured, sizeof measured);
        ::_exit(0);
    }
    ::close(channel[1]);
    Measured measured;
    if (::read(channel[0], &measured, sizeof measured) != sizeof measured) measured = Measured{};
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return measured;
}

Measured measure_python(const fs::path& file) {
    const std::string script =
        "import json,sys,time\n"
        "def kib(f):\n"
        "    return int([l for l in open('/proc/self/status') if l.startswith(f+':')][0].split()[1])\n"
        "data=open(sys.argv[1],'rb').read()\n"
        "before=kib('VmRSS')\n"
        "open('/proc/self/clear_refs','w').write('5')\n"
        "t=time.perf_counter()\n"
        "value=json.loads(data)\n"
        "print(kib('VmHWM')-before, time.perf_counter()-t)\n";
    const std::string command = "python3 -c \"$TESSALOOM_BENCH_SCRIPT\" '" + file.string() + "'";
    ::setenv("TESSALOOM_BENCH_SCRIPT", script.c_str(), 1);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    Measured measured;
    if (std::fscanf(pipe, "%lf %lf", &measured.extra_kib, &measured.seconds) != 2) measured = Measured{};
    measured.accepted = ::pclose(pipe) == 0;
    return measured;
}

// jq's whole-process peak (wait4's maximum resident size) and wall time.
Measured run_jq(const fs::path& file) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        ::execlp("jq", "jq", "length", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    Measured measured;
    measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measured.extra_kib = static_cast<double>(usage.ru_maxrss);
    measured.accepted = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return measured;
}

Measured measure_jq(const fs::path& file) {
    static const double idle_kib = [] {
        const fs::path empty = bench_root() / "empty.json";
        fs::create_directories(bench_root());
        std::ofstream(empty) << "[]";
        return run_jq(empty).extra_kib;
    }();
    Measured measured = run_jq(file);
    measured.extra_kib -= idle_kib;
    return measured;
}

void BM_DecodeRequestBody(benchmark::State& state) {
    const auto kind = static_cast<BodyKind>(state.range(0));
    const auto mebibytes = static_cast<std::size_t>(state.range(1));
    const auto decoder = static_cast<Decoder>(state.range(2));
    const fs::path& file = body_file(kind, mebibytes);
    const double body_kib = static_cast<double>(fs::file_size(file)) / 1024.0;
    Measured last;
    for (auto _ : state) {
        switch (decoder) {
            case Decoder::route:
            case Decoder::any: last = measure_ours(kind, decoder, file); break;
            case Decoder::python3: last = measure_python(file); break;
            case Decoder::jq: last = measure_jq(file); break;
        }
        if (last.extra_kib < 0) {
            state.SkipWithError("the measuring process failed");
            return;
        }
        state.SetIterationTime(last.seconds);
    }
    state.counters["body_MiB"] = body_kib / 1024.0;
    state.counters["extra_MiB"] = last.extra_kib / 1024.0;
    state.counters["ratio"] = (body_kib + last.extra_kib) / body_kib;
    state.counters["accepted"] = last.accepted ? 1 : 0;
    state.SetLabel(std::string(kind_name(kind)) + (decoder == Decoder::route ? " route"
                                                   : decoder == Decoder::any ? " any"
                                                   : decoder == Decoder::python3 ? " python3"
                                                                                  : " jq"));
}

void decoding_cases(benchmark::internal::Benchmark* bench) {
    for (int kind = 0; kind < 3; ++kind) {
        for (int mebibytes : {10, 50, 100}) {
            for (int decoder = 0; decoder < 4; ++decoder) bench->Args({kind, mebibytes, decoder});
        }
    }
}

BENCHMARK(BM_DecodeRequestBody)
    ->Apply(decoding_cases)
    ->ArgNames({"kind", "MiB", "decoder"})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
