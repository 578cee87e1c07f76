#include "audio_engine/classification.h"
#include "audio_engine/pitch_from_reader.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/unicode_text.h"
#include "wav_io/wav_io.h"

namespace tessaloom::audio_engine {

namespace {

struct KeywordGroup {
    std::string_view category;
    std::array<std::string_view, 9> words;
    std::size_t count;
};

// The first group with any hit wins, however weak the hit ("bd" inside a word counts).
constexpr KeywordGroup category_groups[] = {
    {category_kick, {"kick", "kck", "bd", "kik"}, 4},
    {category_snare, {"snare", "snr", "clap", "rimshot", "rim", "clp"}, 6},
    {category_hihat, {"hihat", "hi-hat", "hat", "cymbal", "crash", "ride", "hh", "oh", "ch"}, 9},
    {category_bass, {"808", "sub", "bass"}, 3},
    {category_vocal, {"vocal", "vox", "chant", "adlib"}, 4},
    {category_synth, {"synth", "lead", "pad", "pluck", "keys", "chord"}, 6},
    {category_loop, {"loop", "break"}, 2},
};

struct PercKeyword {
    std::string_view word;
    std::string_view type;
};

constexpr PercKeyword perc_keywords[] = {
    {"conga", "Conga"},         {"bongo", "Bongo"},         {"shaker", "Shaker"}, {"tamb", "Tambourine"},
    {"cowbell", "Cowbell"},     {"clave", "Clave"},         {"woodblock", "Woodblock"},
    {"block", "Woodblock"},     {"guiro", "Guiro"},         {"triangle", "Triangle"},
    {"djembe", "Djembe"},       {"timbale", "Timbale"},     {"tabla", "Tabla"},   {"tom", "Tom"},
    {"bell", "Bell"},           {"rim", "Rim"},             {"snap", "Snap"},     {"clap", "Clap"},
};

struct NoteToken {
    std::string_view token;
    float hz;  // octave 1
    std::string_view name;
};

// Two-letter spellings come first so that "bb" is read as B flat, not as "b".
constexpr NoteToken note_table[] = {
    {"c#", 34.65f, "C#"}, {"db", 34.65f, "C#"}, {"d#", 38.89f, "D#"}, {"eb", 38.89f, "D#"},
    {"f#", 46.25f, "F#"}, {"gb", 46.25f, "F#"}, {"g#", 51.91f, "G#"}, {"ab", 51.91f, "G#"},
    {"a#", 58.27f, "A#"}, {"bb", 58.27f, "A#"}, {"c", 32.70f, "C"},   {"d", 36.71f, "D"},
    {"e", 41.20f, "E"},   {"f", 43.65f, "F"},   {"g", 49.00f, "G"},   {"a", 55.00f, "A"},
    {"b", 61.74f, "B"},
};

constexpr std::string_view pitch_class_names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// Path components the way the rest of the system names them: empty and "." components are
// dropped ("a/b/" and "a/b/." both end in "b").
std::vector<std::string> components(const std::filesystem::path& path) {
    std::vector<std::string> parts;
    for (const auto& part : path) {
        const std::string text = part.string();
        if (text.empty() || text == ".") continue;
        parts.push_back(text);
    }
    return parts;
}

bool is_name_component(const std::string& part) { return part != ".." && part != "/"; }

}  // namespace

std::string infer_category(std::string_view file_name, std::string_view folder_name) {
    const std::string joined = unicode::to_lower(file_name) + " " + unicode::to_lower(folder_name);
    for (const KeywordGroup& group : category_groups)
        for (std::size_t i = 0; i < group.count; ++i)
            if (contains(joined, group.words[i])) return std::string(group.category);
    return std::string(category_percussion);
}

std::optional<std::string> infer_perc_type(std::string_view file_name) {
    const std::string lower = unicode::to_lower(file_name);
    for (const PercKeyword& keyword : perc_keywords)
        if (contains(lower, keyword.word)) return std::string(keyword.type);
    return std::nullopt;
}

std::optional<PitchAndNote> parse_note_from_filename(std::string_view file_name) {
    std::string spaced(file_name);
    for (char& c : spaced) {
        switch (c) {
            case '_': case '-': case '.': case '(': case ')': case '[': case ']': c = ' '; break;
            default: break;
        }
    }
    for (std::string_view token : unicode::split_white_space(spaced)) {
        const std::string lower = unicode::to_lower(token);
        const std::string_view text = lower;
        for (const NoteToken& entry : note_table) {
            if (text == entry.token) return PitchAndNote{entry.hz, std::string(entry.name)};
            if (text.size() == entry.token.size() + 1 && text.starts_with(entry.token)) {
                const char digit = text.back();
                if (digit >= '0' && digit <= '9') {
                    const int octave = digit - '0';
                    // Scaling by a power of two is exact in single precision.
                    const float hz = std::ldexp(entry.hz, octave - 1);
                    return PitchAndNote{hz, std::string(entry.name) + digit};
                }
            }
        }
    }
    return std::nullopt;
}

namespace {

// Lags side by side, one per lane of a register; plain multiplies and adds, so every lane rounds
// exactly as the one-lag loop does (the build never contracts them into fused operations). Four
// registers of sums per pass, so the adds do not wait on each other.
typedef float Lanes4 __attribute__((vector_size(16)));
#if defined(__x86_64__)
typedef float Lanes8 __attribute__((vector_size(32)));
#endif

template <typename Lanes>
[[gnu::always_inline]] inline void lag_sums_side_by_side(const float* data, std::size_t n, std::size_t first,
                                                         std::size_t last, float* cross, float* shifted) {
    constexpr std::size_t width = sizeof(Lanes) / sizeof(float);
    constexpr std::size_t per_pass = 4 * width;
    std::size_t lag = first;
    for (; lag + per_pass - 1 <= last && lag + per_pass - 1 < n; lag += per_pass) {
        Lanes sum0 = {}, sum1 = {}, sum2 = {}, sum3 = {};
        Lanes square0 = {}, square1 = {}, square2 = {}, square3 = {};
        // Together while every lag of the pass has samples left (the longest lag runs out first)...
        const std::size_t shared = n - (lag + per_pass - 1);
        for (std::size_t k = 0; k < shared; ++k) {
            Lanes head;
            for (std::size_t l = 0; l < width; ++l) head[l] = data[k];
            const float* tail = data + k + lag;
            Lanes tail0, tail1, tail2, tail3;
            std::memcpy(&tail0, tail, sizeof(Lanes));
            std::memcpy(&tail1, tail + width, sizeof(Lanes));
            std::memcpy(&tail2, tail + 2 * width, sizeof(Lanes));
            std::memcpy(&tail3, tail + 3 * width, sizeof(Lanes));
            sum0 += head * tail0;
            sum1 += head * tail1;
            sum2 += head * tail2;
            sum3 += head * tail3;
            square0 += tail0 * tail0;
            square1 += tail1 * tail1;
            square2 += tail2 * tail2;
            square3 += tail3 * tail3;
        }
        const Lanes sums[4] = {sum0, sum1, sum2, sum3};
        const Lanes squares[4] = {square0, square1, square2, square3};
        // ...then each lag on its own for its last few products, still in order.
        for (std::size_t r = 0; r < 4; ++r) {
            for (std::size_t l = 0; l < width; ++l) {
                const std::size_t this_lag = lag + r * width + l;
                float c = sums[r][l];
                float q = squares[r][l];
                for (std::size_t k = shared; k + this_lag < n; ++k) {
                    c += data[k] * data[k + this_lag];
                    q += data[k + this_lag] * data[k + this_lag];
                }
                cross[this_lag - first] = c;
                shifted[this_lag - first] = q;
            }
        }
    }
    for (; lag <= last; ++lag) {
        float c = 0.0f;
        float q = 0.0f;
        for (std::size_t k = 0; k + lag < n; ++k) {
            c += data[k] * data[k + lag];
            q += data[k + lag] * data[k + lag];
        }
        cross[lag - first] = c;
        shifted[lag - first] = q;
    }
}

void lag_sums_four_wide(const float* data, std::size_t n, std::size_t first, std::size_t last, float* cross,
                        float* shifted) {
    lag_sums_side_by_side<Lanes4>(data, n, first, last, cross, shifted);
}

#if defined(__x86_64__)
// Eight lags per register where the processor has 256-bit registers (chosen at run time).
[[gnu::target("avx")]] void lag_sums_eight_wide(const float* data, std::size_t n, std::size_t first,
                                                std::size_t last, float* cross, float* shifted) {
    lag_sums_side_by_side<Lanes8>(data, n, first, last, cross, shifted);
}
#endif

}  // namespace

LagSums lag_correlations(std::span<const float> y, std::size_t first, std::size_t last, bool widest_registers) {
    LagSums out;
    if (last < first) return out;
    out.cross.resize(last - first + 1);
    out.shifted.resize(last - first + 1);
#if defined(__x86_64__)
    static const bool eight_wide = __builtin_cpu_supports("avx");
    if (eight_wide && widest_registers) {
        lag_sums_eight_wide(y.data(), y.size(), first, last, out.cross.data(), out.shifted.data());
        return out;
    }
#endif
    lag_sums_four_wide(y.data(), y.size(), first, last, out.cross.data(), out.shifted.data());
    return out;
}

std::optional<PitchAndNote> detect_pitch_autocorrelation(std::span<const float> x, std::uint32_t sample_rate) {
    if (sample_rate == 0 || x.size() < 512) return std::nullopt;
    const std::size_t n = std::min<std::size_t>(x.size(), 4096);

    // Two-point smoothing takes the edge off noise before correlating.
    std::vector<float> y(n);
    y[0] = x[0];
    for (std::size_t i = 1; i < n; ++i) y[i] = (x[i - 1] + x[i]) * 0.5f;

    const float rate = static_cast<float>(sample_rate);
    const auto min_lag = static_cast<std::size_t>(std::max(rate / 400.0f, 4.0f));
    const auto max_lag = static_cast<std::size_t>(std::min(rate / 25.0f, static_cast<float>(n / 2)));
    if (min_lag >= max_lag) return std::nullopt;

    float energy = 0.0f;
    for (std::size_t k = 0; k < n - max_lag; ++k) energy += y[k] * y[k];
    if (energy < 0.00001f) return std::nullopt;

    // Each lag's sums (the time of detection goes there), scored in lag order below.
    const LagSums sums = lag_correlations(y, min_lag, max_lag);
    float best_value = 0.0f;
    std::size_t best_lag = 0;
    for (std::size_t lag = min_lag; lag <= max_lag; ++lag) {
        const float norm = std::sqrt(energy * sums.shifted[lag - min_lag]);
        const float score = norm > 0.000001f ? sums.cross[lag - min_lag] / norm : 0.0f;
        if (score > best_value) {  // the earliest of equal maxima wins
            best_value = score;
            best_lag = lag;
        }
    }
    if (best_value < 0.35f || best_lag <= min_lag || best_lag >= max_lag) return std::nullopt;

    // Refinement. The score above divides by the energy of one fixed window, which favours short
    // lags (it keeps the detector off octave-low multiples of the period) but also pulls the
    // peak about 1% short of the true period: a 50 Hz sine scores best at lag 948 instead of 960
    // and would read as G#1. So from the chosen lag, climb to the top of the same peak of the
    // correlation normalised by each lag's own window, then place the vertex of the parabola
    // through its neighbours: (a − c) ÷ (2(a − 2b + c)) lags from the top.
    std::vector<float> prefix_energy(n + 1, 0.0f);
    for (std::size_t k = 0; k < n; ++k) prefix_energy[k + 1] = prefix_energy[k] + y[k] * y[k];
    // The climb stays within [min_lag, max_lag], whose cross sums are already at hand.
    auto matched = [&](std::size_t lag) {
        const float cross = sums.cross[lag - min_lag];
        const float head = prefix_energy[n - lag];
        const float tail = prefix_energy[n] - prefix_energy[lag];
        const float norm = std::sqrt(head * tail);
        return norm > 0.000001f ? cross / norm : 0.0f;
    };
    std::size_t top = best_lag;
    float top_value = matched(top);
    for (;;) {
        if (top > min_lag) {
            const float left = matched(top - 1);
            if (left > top_value) {
                --top;
                top_value = left;
                continue;
            }
        }
        if (top < max_lag) {
            const float right = matched(top + 1);
            if (right > top_value) {
                ++top;
                top_value = right;
                continue;
            }
        }
        break;
    }
    float offset = 0.0f;
    if (top > min_lag && top < max_lag) {
        const float a = matched(top - 1);
        const float b = top_value;
        const float c = matched(top + 1);
        const float d = 2.0f * (2.0f * b - a - c);
        if (std::fabs(d) > 0.000001f) offset = (c - a) / d;
    }
    const float hz = rate / (static_cast<float>(top) + offset);
    if (!(hz >= 20.0f && hz <= 800.0f)) return std::nullopt;

    const float midi = 12.0f * std::log2(hz / 440.0f) + 69.0f;
    const long m = std::lround(midi);  // halves away from zero
    if (m < 0 || m > 127) return std::nullopt;
    return PitchAndNote{hz, std::string(pitch_class_names[m % 12]) + std::to_string(m / 12 - 1)};
}

std::optional<int> note_to_pitch_class(std::string_view note) {
    const std::string_view trimmed = unicode::trim(note);
    if (trimmed.empty()) return std::nullopt;
    const std::vector<char32_t> upper = unicode::code_points(unicode::to_upper(trimmed));
    if (upper.size() > 1) {
        const char32_t first = upper[0];
        const char32_t second = upper[1];
        if ((first == U'C' && second == U'#') || (first == U'D' && second == U'B')) return 1;
        if ((first == U'D' && second == U'#') || (first == U'E' && second == U'B')) return 3;
        if ((first == U'F' && second == U'#') || (first == U'G' && second == U'B')) return 6;
        if ((first == U'G' && second == U'#') || (first == U'A' && second == U'B')) return 8;
        if ((first == U'A' && second == U'#') || (first == U'B' && second == U'B')) return 10;
    }
    switch (upper[0]) {
        case U'A': return 9;
        case U'B': return 11;
        case U'C': return 0;
        case U'D': return 2;
        case U'E': return 4;
        case U'F': return 5;
        case U'G': return 7;
        default: return std::nullopt;
    }
}

namespace {

// Up to `frame_limit` frames from the start, each the mean of its channels. A frame with a
// sample that fails to decode is skipped but still counts toward the limit.
std::vector<float> first_frames_mono(wav_io::WavReader& reader, std::size_t frame_limit) {
    const std::size_t channels = reader.format().channels;
    std::vector<float> mono;
    std::vector<float> frame(channels);
    for (std::size_t f = 0; f < frame_limit && reader.samples_left() >= channels; ++f) {
        const wav_io::SampleBlock block = reader.read_normalized(frame);
        if (block.decoded != channels) continue;
        float sum = 0.0f;
        for (float v : frame) sum += v;
        mono.push_back(sum / static_cast<float>(channels));
    }
    return mono;
}

}  // namespace

std::optional<PitchAndNote> detect_pitch_from_reader(wav_io::WavReader& reader) {
    // Mixed to mono frame by frame: interleaved stereo would show the period twice as long and
    // report the pitch an octave low.
    const std::vector<float> mono = first_frames_mono(reader, 2048);
    return detect_pitch_autocorrelation(mono, reader.format().sample_rate);
}

PitchAndNote category_fallback_pitch(std::string_view category) {
    if (category == category_kick) return {55.0f, "A1"};
    if (category == category_bass) return {43.65f, "F1"};
    return {130.81f, "C"};
}

PitchAndNote pitch_hz_and_note(const std::filesystem::path& path, std::string_view file_name,
                               std::string_view category) {
    if (auto named = parse_note_from_filename(file_name)) return *named;
    if (category == category_kick || category == category_bass || category == category_synth ||
        category == category_vocal) {
        if (auto reader = wav_io::open(path)) {
            if (auto detected = detect_pitch_from_reader(reader.value())) return *detected;
        }
    }
    return category_fallback_pitch(category);
}

std::string sample_file_name(const std::filesystem::path& path) {
    const std::vector<std::string> parts = components(path);
    if (parts.empty() || !is_name_component(parts.back()) || !unicode::is_valid_utf8(parts.back())) return "sample";
    return parts.back();
}

std::string sample_folder_name(const std::filesystem::path& path) {
    const std::vector<std::string> parts = components(path);
    if (parts.size() < 2) return "";
    const std::string& parent = parts[parts.size() - 2];
    if (!is_name_component(parent) || !unicode::is_valid_utf8(parent)) return "";
    return parent;
}

}  // namespace tessaloom::audio_engine
