#pragma once
// A generated sample library for benchmarks: nested folders of one-shots and loops whose names
// carry category words and notes, sines of known pitch, noise bursts, a few damaged WAV headers
// and a few files that are not WAV at all. Deterministic for a given spec.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaloom::bench {

struct CorpusSpec {
    std::size_t one_shots = 600;
    std::size_t loops = 40;
    std::size_t damaged = 20;   // WAV files whose header needs the repair
    std::size_t not_wav = 20;   // MP3/AIFF/FLAC stand-ins of a few hundred kilobytes
    std::uint32_t sample_rate = 44100;
    double loop_seconds = 4.0;
    std::uint32_t seed = 7;
};

struct CorpusFile {
    std::filesystem::path path;
    std::string kind;        // "one_shot", "loop", "damaged", "not_wav"
    double pitch_hz = 0.0;   // the sine's pitch for tonal one-shots, else 0
};

struct Corpus {
    std::filesystem::path root;
    std::vector<CorpusFile> files;
    std::uint64_t total_bytes = 0;
};

// Writes the corpus under `root` (created; existing files are overwritten).
Corpus make_corpus(const std::filesystem::path& root, const CorpusSpec& spec = {});

// A corpus in a fresh temporary folder that is removed when the object goes away.
class TemporaryCorpus {
public:
    explicit TemporaryCorpus(const CorpusSpec& spec = {});
    ~TemporaryCorpus();
    TemporaryCorpus(const TemporaryCorpus&) = delete;
    TemporaryCorpus& operator=(const TemporaryCorpus&) = delete;
    const Corpus& corpus() const { return corpus_; }

private:
    Corpus corpus_;
};

// Peak resident memory of this process in bytes since the last reset (Linux: VmHWM); 0 when
// unknown. `reset_peak_memory` asks the kernel to start a new high-water mark.
std::uint64_t peak_memory_bytes();
void reset_peak_memory();

// Runs an outside program (argument by argument, no shell) with its output discarded; returns
// its exit status, or -1 when it could not be started.
int run_program(const std::vector<std::string>& arguments);

}  // namespace tessaloom::bench
