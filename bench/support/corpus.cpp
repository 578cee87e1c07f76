/*
 * Fills a folder with generated sound files for benchmarks, and offers helpers that read this
 * process's peak memory and run outside programs. The corpus is made in four passes, and each
 * builds a file's bytes in memory, writes them, adds their length to the total and appends a
 * record, so the list and the byte count describe the same set. The temporary variant makes a
 * folder first and deletes it in its destructor. For a memory reading, reset the mark, do the
 * work, then read the peak.
 */
#include "support/corpus.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "support/test_wav.h"

// POSIX leaves it to the program to declare this; run_program passes it on so the child gets our
// environment.
extern char** environ;

namespace tessaloom::bench {

namespace {

struct Voice {
    const char* folder;
    const char* word;
    bool tonal;
};

// Category words as real libraries spell them, spread over nested folders.
constexpr Voice voices[] = {
    {"Drums/Kicks", "Kick", true},         {"Drums/Snares", "Snare", false},  {"Drums/Hats", "Closed Hat", false},
    {"Drums/Hats", "Open Hihat", false},   {"Drums/Perc", "Conga", false},    {"Drums/Perc", "Shaker", false},
    {"Melodic/808s", "808", true},         {"Melodic/Bass", "Sub Bass", true}, {"Melodic/Synths", "Synth Lead", true},
    {"Melodic/Synths", "Pluck", true},     {"Vocals", "Vox Chop", true},      {"Drums/Claps", "Clap", false},
};

constexpr const char* note_names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Equal temperament around MIDI 69 = 440 Hz; twelve steps halve or double it, so 57 gives 220 Hz
// and 33 gives 55 Hz.
double note_hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Returns the length of the string handed over, not a size read back from disk.
std::uint64_t write(const std::filesystem::path& path, const std::string& bytes) {
    test::write_bytes(path, bytes);
    return bytes.size();
}

}  // namespace

Corpus make_corpus(const std::filesystem::path& root, const CorpusSpec& spec) {
    Corpus corpus;
    corpus.root = root;
    // One generator serves all one-shots in turn, so adding, removing or reordering a draw changes
    // the files that follow. Tonal sounds take three draws, the others two.
    std::mt19937 rng(spec.seed);
    const std::uint32_t rate = spec.sample_rate;

    for (std::size_t i = 0; i < spec.one_shots; ++i) {
        const Voice& voice = voices[i % std::size(voices)];
        // Six lengths, from 0.2 to 0.7 seconds.
        const double seconds = 0.2 + 0.1 * static_cast<double>(rng() % 6);
        const bool stereo = rng() % 2 == 0;
        const auto encoding = (i % 3 == 0) ? test::SampleEncoding::pcm24 : test::SampleEncoding::pcm16;
        std::vector<double> signal;
        double pitch = 0.0;
        std::string name;
        if (voice.tonal) {
            // The octave in the name is midi / 12 - 1: 33 gives index 9 and octave 1, hence "_A1",
            // while 56 gives "_G#3".
            const int midi = 33 + static_cast<int>(rng() % 24);  // A1 … G#3
            pitch = note_hz(midi);
            // Half of the tonal files name their note; the others need detection.
            const std::string note =
                i % 2 == 0 ? std::string("_") + note_names[midi % 12] + std::to_string(midi / 12 - 1) : "";
            name = std::string(voice.word) + note + "_" + std::to_string(i) + ".wav";
            signal = test::sine(pitch, rate, seconds, 0.7, stereo ? 2 : 1);
        } else {
            name = std::string(voice.word) + " " + std::to_string(i) + ".wav";
            // The seed moves with the index, so two noise files with equal length and channels
            // still get different seeds.
            signal = test::noise_burst(rate, seconds, seconds / 3, 0.8, stereo ? 2 : 1, spec.seed + static_cast<std::uint32_t>(i));
        }
        const auto path = root / voice.folder / name;
        corpus.total_bytes += write(path, test::wav_bytes(signal, {rate, static_cast<std::uint16_t>(stereo ? 2 : 1), encoding}));
        corpus.files.push_back({path, "one_shot", pitch});
    }

    for (std::size_t i = 0; i < spec.loops; ++i) {
        const auto path = root / "Loops" / (i % 2 ? "Breaks" : "Grooves") /
                          ("Drum Loop " + std::to_string(80 + 5 * (i % 12)) + "bpm " + std::to_string(i) + ".wav");
        std::vector<std::size_t> hits;
        // Sixteen evenly spaced hits whatever tempo the name carries: with 4 seconds at 44100 Hz
        // they fall 11025 frames apart, the last at 165375.
        for (std::size_t beat = 0; beat < 16; ++beat)
            hits.push_back(static_cast<std::size_t>(beat * spec.loop_seconds * rate / 16));
        const auto signal = test::clicks(rate, spec.loop_seconds, hits, 0.9, 2);
        corpus.total_bytes += write(path, test::wav_bytes(signal, {rate, 2, test::SampleEncoding::pcm16}));
        corpus.files.push_back({path, "loop", 0.0});
    }

    for (std::size_t i = 0; i < spec.damaged; ++i) {
        const auto signal = test::sine(note_hz(40 + static_cast<int>(i % 12)), rate, 0.5, 0.6, 2);
        const std::string audio = test::encode_samples(signal, test::SampleEncoding::pcm16);
        test::WavBuilder builder;
        builder.fmt(test::fmt_for(test::SampleEncoding::pcm16, 2, rate));
        if (i % 2 == 0) builder.chunk("LIST", "odd");  // needs the pad byte
        // The extra byte leaves the 16-bit stereo data with an odd length and an incomplete last
        // frame. Odd-numbered files also pass 0xFFFFFFFF as the size, far more than the bytes
        // present.
        builder.data(audio + "x", i % 2 == 0 ? std::nullopt : std::optional<std::uint32_t>(0xFFFFFFFFu));
        const auto path = root / "Damaged" / ("Bass Hit " + std::to_string(i) + ".wav");
        corpus.total_bytes += write(path, builder.build());
        corpus.files.push_back({path, "damaged", 0.0});
    }

    const char* extensions[] = {".mp3", ".aif", ".flac"};
    for (std::size_t i = 0; i < spec.not_wav; ++i) {
        const auto path = root / "Imports" / ("Synth Pad " + std::to_string(i) + extensions[i % 3]);
        std::string bytes = i % 3 == 1 ? std::string("FORM") : std::string("ID3\x04");
        // Growing the string keeps the four signature bytes in front and fills the rest; file 3
        // comes to 203,000 bytes.
        bytes.resize(200'000 + 1000 * i, '\x5A');
        corpus.total_bytes += write(path, bytes);
        corpus.files.push_back({path, "not_wav", 0.0});
    }
    return corpus;
}

TemporaryCorpus::TemporaryCorpus(const CorpusSpec& spec) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaloom-corpus-XXXXXX").string();
    // mkdtemp replaces the X's in place, so from here on the pattern holds the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create " + pattern);
    corpus_ = make_corpus(pattern, spec);
}

TemporaryCorpus::~TemporaryCorpus() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(corpus_.root, ignored);
}

std::uint64_t peak_memory_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind at position 0 is a prefix test. stoull skips the blanks after the colon and stops
        // at the unit, so "VmHWM: 2048 kB" gives 2,097,152.
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;  // kB
    }
    return 0;
}

void reset_peak_memory() {
    std::ofstream clear("/proc/self/clear_refs");
    // Writing 5 sets the mark back to the current resident size, not to zero, so later peaks
    // include what the process already holds.
    clear << "5";
}

// The list must start with the program name, which posix_spawnp looks up in PATH. The argv
// pointers borrow from the strings, which outlive the call.
int run_program(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return -1;
    // A program ended by a signal has no exit status and also yields -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tessaloom::bench
