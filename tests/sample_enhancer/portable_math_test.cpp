#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "sample_enhancer/portable_math.h"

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

}  // namespace
}  // namespace tessaloom::enhancer
