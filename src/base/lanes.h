#pragma once
// Small fixed-width vectors for running several channels side by side: lane c holds channel c.
// Every operation is the same IEEE operation per lane as the scalar code it replaces, in the same
// order, so results are bit for bit those of one channel at a time. Built on the compiler's
// vector extension (SSE2 on x86-64, NEON on Arm); only min/max name an x86 instruction, because
// compilers do not always find it themselves.
//
// min/max/select are written as compare-and-select with the operand order of std::min/std::max,
// which keeps their behaviour for NaN and signed zeros.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaloom::lanes {

typedef float Float4 __attribute__((vector_size(16)));
typedef std::int32_t Mask4 __attribute__((vector_size(16)));
typedef double Double2 __attribute__((vector_size(16)));
typedef std::int64_t Int2 __attribute__((vector_size(16)));
typedef float Float2 __attribute__((vector_size(8)));
typedef std::int32_t Int4 __attribute__((vector_size(16)));
// Four doubles: one register with AVX, two halves (the same operations) without.
typedef double Double4 __attribute__((vector_size(32)));
typedef std::int64_t Int4x64 __attribute__((vector_size(32)));

inline Float4 splat(float value) { return Float4{value, value, value, value}; }
inline Double2 splat2(double value) { return Double2{value, value}; }

inline Float4 select(Mask4 mask, Float4 if_true, Float4 if_false) {
    Mask4 t;
    Mask4 f;
    std::memcpy(&t, &if_true, sizeof t);
    std::memcpy(&f, &if_false, sizeof f);
    const Mask4 chosen = (mask & t) | (~mask & f);
    Float4 out;
    std::memcpy(&out, &chosen, sizeof out);
    return out;
}

// Any 64-bit lane mask (the comparison's own integer type differs between platforms).
template <class Mask>
inline Double2 select(Mask lane_mask, Double2 if_true, Double2 if_false) {
    static_assert(sizeof(Mask) == sizeof(Int2));
    Int2 mask;
    std::memcpy(&mask, &lane_mask, sizeof mask);
    Int2 t;
    Int2 f;
    std::memcpy(&t, &if_true, sizeof t);
    std::memcpy(&f, &if_false, sizeof f);
    const Int2 chosen = (mask & t) | (~mask & f);
    Double2 out;
    std::memcpy(&out, &chosen, sizeof out);
    return out;
}

// std::min(a, b): b < a ? b : a; std::max(a, b): a < b ? b : a. On x86 these are exactly the
// definitions of minps(b, a) and maxps(b, a), NaN and signed-zero cases included; elsewhere the
// comparison and choice themselves (on Arm a compare and a bit select; fmin/fmax would differ).
#if defined(__SSE2__)
inline Float4 min(Float4 a, Float4 b) { return _mm_min_ps(b, a); }
inline Float4 max(Float4 a, Float4 b) { return _mm_max_ps(b, a); }
inline Double2 min(Double2 a, Double2 b) { return _mm_min_pd(b, a); }
#else
inline Float4 min(Float4 a, Float4 b) { return b < a ? b : a; }
inline Float4 max(Float4 a, Float4 b) { return a < b ? b : a; }
inline Double2 min(Double2 a, Double2 b) { return b < a ? b : a; }
#endif

// std::fabs: the sign bit cleared.
inline Float4 abs(Float4 x) {
    Mask4 bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits &= Mask4{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

inline Double2 abs(Double2 x) {
    Int2 bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits &= Int2{0x7FFFFFFFFFFFFFFFLL, 0x7FFFFFFFFFFFFFFFLL};
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// A 32-byte vector's calling convention depends on AVX, which never matters for inlined code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
inline Double4 abs(Double4 x) {
    Int4x64 bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits &= 0x7FFFFFFFFFFFFFFFLL;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}
#pragma GCC diagnostic pop

// The sign bit flipped where `mask` is set (x < 0 ? -y : y, with the mask taken from x).
inline Float4 negate_where(Mask4 mask, Float4 y) {
    Mask4 bits;
    std::memcpy(&bits, &y, sizeof bits);
    bits ^= mask & Mask4{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    std::memcpy(&y, &bits, sizeof y);
    return y;
}

// Lanes 0-1 or 2-3 widened to double (exact), and two doubles rounded to float each, as
// static_cast does. On x86 one instruction each; compilers do not always find it themselves.
#if defined(__SSE2__)
inline Double2 low_half_to_double(Float4 x) { return _mm_cvtps_pd(x); }
inline Double2 high_half_to_double(Float4 x) { return _mm_cvtps_pd(_mm_movehl_ps(x, x)); }
inline Float4 to_float(Double2 low, Double2 high) { return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)); }
#else
inline Double2 low_half_to_double(Float4 x) {
    return __builtin_convertvector(Float2{x[0], x[1]}, Double2);
}
inline Double2 high_half_to_double(Float4 x) {
    return __builtin_convertvector(Float2{x[2], x[3]}, Double2);
}
inline Float4 to_float(Double2 low, Double2 high) {
    const Float2 l = __builtin_convertvector(low, Float2);
    const Float2 h = __builtin_convertvector(high, Float2);
    return Float4{l[0], l[1], h[0], h[1]};
}
#endif

inline bool any(Mask4 mask) {
    std::uint64_t halves[2];
    std::memcpy(halves, &mask, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

}  // namespace tessaloom::lanes
