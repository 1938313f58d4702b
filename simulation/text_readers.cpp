#include "text_readers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ostrane {

namespace {

constexpr std::int64_t kIntCeiling = 2147483648;  // |INT32_MIN|: enough to hold either end
// Exponents past this give zero or infinity in extended anyway; holding them keeps the counts
// from overflowing on absurdly long texts.
constexpr std::int64_t kExponentCeiling = 100000;
// Beyond this M leaves extended's range within a few digits; later digits only scale it.
constexpr long double kMantissaCeiling = 1e4900L;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexDigit(char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::size_t SkipBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    return i;
}

std::int32_t HeldToRange(std::int64_t value) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, INT32_MAX));
}

// The largest n with 10^n below extended's maximum of about 1.19e4932.
constexpr std::int64_t kLargestPowerOfTen = 4932;

// 10^n rounded once to extended (nearest, ties to even), for 0 <= n <= kLargestPowerOfTen: 5^n is
// formed exactly as a big integer and rounded to 64 bits; the factor 2^n is exact.
long double PowerOfTen(std::int64_t n) {
    constexpr std::uint32_t kFivePowerThirteen = 1220703125;  // the largest power of 5 in 32 bits
    std::vector<std::uint32_t> limbs{1};                      // least significant first
    const auto multiply = [&limbs](std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : limbs) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) {
            limbs.push_back(static_cast<std::uint32_t>(carry));
        }
    };
    std::int64_t left = n;
    for (; left >= 13; left -= 13) {
        multiply(kFivePowerThirteen);
    }
    std::uint32_t rest = 1;
    for (; left > 0; --left) {
        rest *= 5;
    }
    multiply(rest);

    const auto bit = [&limbs](std::int64_t i) { return (limbs[i / 32] >> (i % 32)) & 1u; };
    const std::int64_t bits =
        32 * static_cast<std::int64_t>(limbs.size() - 1) + std::bit_width(limbs.back());
    const std::int64_t dropped = std::max<std::int64_t>(bits - 64, 0);
    std::uint64_t top = 0;
    for (std::int64_t i = bits - 1; i >= dropped; --i) {
        top = top << 1 | bit(i);
    }
    long double significand = static_cast<long double>(top);  // exact: at most 64 bits
    if (dropped > 0 && bit(dropped - 1) != 0) {
        bool sticky = false;
        for (std::int64_t i = 0; i < dropped - 1 && !sticky; ++i) {
            sticky = bit(i) != 0;
        }
        if (sticky || (top & 1u) != 0) {
            significand += 1;  // exact, 2^64 included
        }
    }
    return std::ldexp(significand, static_cast<int>(dropped + n));
}

// m x 10^scale with one rounding of the power and one of the product or quotient. Scales whose
// power lies beyond extended's range go in steps of powers within it, so that only a result
// beyond that range becomes infinity or zero.
long double Scaled(long double m, std::int64_t scale) {
    for (; scale > 0 && std::isfinite(m); scale -= std::min(scale, kLargestPowerOfTen)) {
        m *= PowerOfTen(std::min(scale, kLargestPowerOfTen));
    }
    for (; scale < 0 && m != 0; scale += std::min(-scale, kLargestPowerOfTen)) {
        m /= PowerOfTen(std::min(-scale, kLargestPowerOfTen));
    }
    return m;
}

}  // namespace

std::int32_t TextToInt(std::string_view text) {
    std::size_t i = SkipBlanks(text);
    std::int64_t value = 0;
    if (i < text.size() && text[i] == '$') {
        for (++i; i < text.size(); ++i) {
            const int digit = HexDigit(text[i]);
            if (digit < 0) {
                return HeldToRange(value);
            }
            value = std::min(value * 16 + digit, kIntCeiling);
        }
        return HeldToRange(value);
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) {
            return HeldToRange(value);
        }
        value = std::min(value * 10 + (text[i] - '0'), kIntCeiling);
    }
    return negative ? static_cast<std::int32_t>(-value) : HeldToRange(value);
}

long double TextToReal(std::string_view text) {
    std::size_t i = SkipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return 0.0L;  // empty, blanks only, or a sign alone
    }
    long double mantissa = 0.0L;
    std::int64_t fractionDigits = 0;
    // Whole digits past the ceiling of M, each a factor of ten left to the scaling.
    std::int64_t droppedDigits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        if (mantissa < kMantissaCeiling) {
            mantissa = mantissa * 10 + (text[i] - '0');
        } else {
            droppedDigits = std::min(droppedDigits + 1, kExponentCeiling);
        }
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && IsDigit(text[i]); ++i) {
            if (mantissa < kMantissaCeiling) {
                mantissa = mantissa * 10 + (text[i] - '0');
                fractionDigits = std::min(fractionDigits + 1, kExponentCeiling);
            }
        }
    }
    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < text.size() && (text[j] == '-' || text[j] == '+')) {
            negativeExponent = text[j] == '-';
            ++j;
        }
        if (j == text.size() || !IsDigit(text[j])) {
            return mantissa;  // an exponent mark without digits
        }
        for (; j < text.size() && IsDigit(text[j]); ++j) {
            exponent = std::min(exponent * 10 + (text[j] - '0'), kExponentCeiling);
        }
        if (negativeExponent) {
            exponent = -exponent;
        }
        i = j;
    }
    if (i < text.size()) {
        return mantissa;
    }
    long double value = mantissa;
    if (mantissa != 0.0L) {
        value = Scaled(mantissa, exponent - fractionDigits + droppedDigits);
    }
    return negative ? -value : value;
}

}  // namespace ostrane
