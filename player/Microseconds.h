#pragma once
// Microsecond arithmetic on values that come from files and pages: it saturates at the
// ends of int64_t instead of overflowing, and refuses what is not a number.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

// a + b, held at the nearest end of the range when the sum leaves it.
inline int64_t AddMicroseconds(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return sum;
}

// a - b, held at the nearest end of the range when the difference leaves it.
inline int64_t SubtractMicroseconds(int64_t a, int64_t b) {
    int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) {
        return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return difference;
}

// `value` truncated toward zero, held at the nearest end of the range beyond it; none for NaN.
inline std::optional<int64_t> TruncateMicroseconds(double value) {
    if (std::isnan(value)) return std::nullopt;
    // 2^63, the first double above the range (its largest value does not convert exactly).
    constexpr double kLimit = 9223372036854775808.0;
    if (value >= kLimit) return std::numeric_limits<int64_t>::max();
    if (value <= -kLimit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}
