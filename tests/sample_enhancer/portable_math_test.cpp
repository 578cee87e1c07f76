#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sample_enhancer/portable_math.h"

// The four-lane tanh passes 32-byte vectors between inlined functions. GCC notes that such a
// function's calling convention depends on AVX and places the note at the statement that calls
// the lane function, here outside the header's own suppression (as in polishing_chain.cpp); no
// such function is ever called out of line.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tessaloom::enhancer {
namespace {

// Distance in float steps between two finite floats of the same sign region.
std::int64_t float_steps(float a, float b) {
    auto ordered = [](float x) {
        std::int32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        return bits < 0 ? static_cast<std::int64_t>(INT32_MIN) - bits : static_cast<std::int64_t>(bits);
    };
    return std::llabs(ordered(a) - ordered(b));
}

// The portable functions stay within one float step of the C library's double-precision
// results rounded to float, over the ranges the chain and the measurement use.
TEST(PortableMath, AgreesWithTheLibraryWithinOneFloatStep) {
    for (int i = -20000; i <= 20000; ++i) {
        const float x = static_cast<float>(i) * 0.0005f;  // -10 .. 10
        ASSERT_LE(float_steps(portable::tanhf(x), static_cast<float>(std::tanh(static_cast<double>(x)))), 1) << x;
        ASSERT_LE(float_steps(portable::expf(x), static_cast<float>(std::exp(static_cast<double>(x)))), 1) << x;
        ASSERT_LE(float_steps(portable::exp10f(x), static_cast<float>(std::pow(10.0, static_cast<double>(x)))), 1) << x;
    }
    for (int i = 0; i <= 200000; ++i) {
        const float x = static_cast<float>(i) * 0.01f - 1000.0f;  // -1000 .. 1000
        ASSERT_LE(std::fabs(portable::sinf(x) - static_cast<float>(std::sin(static_cast<double>(x)))), 1.2e-7f) << x;
        ASSERT_LE(std::fabs(portable::cosf(x) - static_cast<float>(std::cos(static_cast<double>(x)))), 1.2e-7f) << x;
    }
    for (float x : {1e-30f, 1e-7f, 0.001f, 0.5f, 0.70710677f, 1.0f, 2.0f, 10.0f, 12345.678f, 3e38f}) {
        ASSERT_LE(float_steps(portable::log10f(x), static_cast<float>(std::log10(static_cast<double>(x)))), 1) << x;
    }
    EXPECT_EQ(portable::tanhf(0.0f), 0.0f);
    EXPECT_EQ(portable::tanhf(50.0f), 1.0f);
    EXPECT_EQ(portable::tanhf(-50.0f), -1.0f);
    EXPECT_TRUE(std::isnan(portable::tanhf(NAN)));
    EXPECT_EQ(portable::exp10f(0.0f), 1.0f);
    EXPECT_EQ(portable::log10f(1.0f), 0.0f);
    EXPECT_EQ(portable::exp10f(1.0f), 10.0f);
    EXPECT_EQ(portable::exp10f(0.15f), 1.4125376f);  // the +6 dB measurement peak
    EXPECT_EQ(portable::expm1(1e-10), 1.00000000005e-10);
}

std::uint32_t bits_of(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

float float_from_bits(std::uint32_t bits) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// tanhf on vector lanes gives the bits of tanhf itself: every float in steps through the whole
// range that is not clamped to +-1 (and beyond), plus the special values, in every lane.
TEST(PortableMath, TanhOnLanesIsTanhBitForBit) {
    std::vector<float> inputs = {0.0f, -0.0f, 9.5f, -9.5f, std::nextafter(9.5f, 10.0f), 9.4999995f, 1e-45f,
                                 -1e-45f, 1e-20f, 0.5f, -0.5f, 1.0f, 100.0f, -3e38f, INFINITY, -INFINITY, NAN, -NAN};
    // Every 1009th float pattern between 0 and 12 (over a million values), both signs.
    for (std::uint32_t bits = 0; bits <= bits_of(12.0f); bits += 1009) {
        inputs.push_back(float_from_bits(bits));
        inputs.push_back(-float_from_bits(bits));
    }
    for (std::size_t i = 0; i + 4 <= inputs.size(); i += 4) {
        const lanes::Float4 x = {inputs[i], inputs[i + 1], inputs[i + 2], inputs[i + 3]};
        const lanes::Float4 four = portable::tanhf_lanes<4>(x);
        const lanes::Float4 two = portable::tanhf_lanes<2>(x);
        for (int lane = 0; lane < 4; ++lane) {
            const std::uint32_t expected = bits_of(portable::tanhf(x[lane]));
            ASSERT_EQ(bits_of(four[lane]), expected) << x[lane];
            if (lane < 2) {
                ASSERT_EQ(bits_of(two[lane]), expected) << x[lane];
            }
        }
    }
}

// The sine and cosine as first written, with the sign of each coefficient chosen in the loop;
// the written-out polynomials must give the same bits.
double as_first_written(double x, bool cosine) {
    const auto& c = portable::detail::inverse_factorials;
    auto sin_reduced = [&](double r) {
        const double r2 = r * r;
        double sum = -c[19];
        for (int n = 17; n >= 3; n -= 2) sum = sum * r2 + ((n / 2) % 2 == 0 ? c[n] : -c[n]);
        return r + r * r2 * sum;
    };
    auto cos_reduced = [&](double r) {
        const double r2 = r * r;
        double sum = -c[18];
        for (int n = 16; n >= 2; n -= 2) sum = sum * r2 + ((n / 2) % 2 == 0 ? c[n] : -c[n]);
        return 1.0 + r2 * sum;
    };
    const double rounded = portable::detail::round_to_integer(x * portable::detail::two_over_pi);
    int quadrant = static_cast<int>(std::fmod(rounded, 4.0));
    if (quadrant < 0) quadrant += 4;
    const double r = (x - rounded * portable::detail::pi_over_2_high) - rounded * portable::detail::pi_over_2_low;
    if (cosine) {
        switch (quadrant) {
            case 0: return cos_reduced(r);
            case 1: return -sin_reduced(r);
            case 2: return -cos_reduced(r);
            default: return sin_reduced(r);
        }
    }
    switch (quadrant) {
        case 0: return sin_reduced(r);
        case 1: return cos_reduced(r);
        case 2: return -sin_reduced(r);
        default: return -cos_reduced(r);
    }
}

void expect_same_double(double expected, double actual, double x) {
    ASSERT_EQ(std::memcmp(&expected, &actual, sizeof actual), 0) << x;
}

TEST(PortableMath, SineAndCosineMatchTheirFirstFormBitForBit) {
    std::uint64_t state = 99;
    for (int i = 0; i < 400000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double unit = static_cast<double>(state >> 11) * 0x1p-53;
        // Wide and narrow ranges, negative arguments, and the chain's own arguments.
        const double x = i % 4 == 0 ? (unit - 0.5) * 2.0e6
                       : i % 4 == 1 ? (unit - 0.5) * 20.0
                       : i % 4 == 2 ? static_cast<float>(7.539822f * static_cast<float>(i) / 44100.0f)
                                    : (unit - 0.5) * 1e-3;
        expect_same_double(as_first_written(x, false), portable::sin(x), x);
        expect_same_double(as_first_written(x, true), portable::cos(x), x);
    }
    for (double x : {0.0, -0.0, 1e-300, 3.0e15, -3.0e15, 1e300}) {
        expect_same_double(as_first_written(x, false), portable::sin(x), x);
        expect_same_double(as_first_written(x, true), portable::cos(x), x);
    }
}

}  // namespace
}  // namespace tessaloom::enhancer
