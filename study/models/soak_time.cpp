/*
 * Holds a soak time as a decimal digit string and a power of ten, parses it from text or from a
 * single's exact binary value, writes it back in shortest form, and divides its seconds by a leg
 * length without rounding. Digit strings are multiplied and divided by small integers through
 * Times and Over, so SecondsOver finds the whole quotient and where its fraction lies against a
 * half exactly. The constructor strips leading and trailing zeros, giving each value one form,
 * which lets == compare the fields directly and <=> compare magnitudes and then digits. The
 * conversions to long double and float hand the digit text to strtold or strtof, so each is
 * rounded once.
 */
#include "study/models/soak_time.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace ostrane::study {

namespace {

// Exponents past this are astronomically out of any range; holding them keeps the sums of the
// exponent and the count of digits within 64 bits.
constexpr std::int64_t kExponentCeiling = 1'000'000'000'000'000;

// Beyond 10^26 hours a soak has more than 2^63 seconds' worth of quotient for any divisor of 32
// bits; below 10^-30 its quotient is below a half. Between them the digits' arithmetic stays
// within 128 bits.
constexpr std::int64_t kMostMagnitude = 26;
// A magnitude is the digit count plus the exponent, so the value lies in [10^(magnitude-1),
// 10^magnitude): 0.7 is digits "7", exponent -1, magnitude 0.
constexpr std::int64_t kLeastMagnitude = -30;

// Only the ASCII digits count, so a sign, letter, space or second "." ends a run of digits.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal digits times a small factor.
std::string Times(const std::string& digits, std::uint32_t factor) {
    // Schoolbook multiplication from the last digit. "75" x 2: 5 x 2 = 10 writes 0, carry 1; 7 x 2
    // + 1 = 15 writes 5, carry 1; the carry is prepended, giving "150". Nine times a 32-bit factor
    // plus the carry fits in 64 bits.
    std::string product(digits.size(), '0');
    std::uint64_t carry = 0;
    for (std::size_t i = digits.size(); i-- > 0;) {
        const std::uint64_t d = static_cast<std::uint64_t>(digits[i] - '0') * factor + carry;
        product[i] = static_cast<char>('0' + d % 10);
        carry = d / 10;
    }
    // The carry left after the first digit may have several digits (a factor of 3600 adds up to
    // four), so they are prepended one at a time.
    for (; carry > 0; carry /= 10) {
        product.insert(product.begin(), static_cast<char>('0' + carry % 10));
    }
    return product;
}

// The quotient's digits (with leading zeros) and the remainder of digits over the divisor.
std::pair<std::string, std::uint64_t> Over(const std::string& digits, std::uint64_t divisor) {
    // Long division from the first digit. The quotient keeps the numerator's length, leading zeros
    // included, which FloorOf relies on to count its shift from the right: "7200" over 60 gives
    // "0120", remainder 0.
    std::string quotient(digits.size(), '0');
    std::uint64_t remainder = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        remainder = remainder * 10 + static_cast<std::uint64_t>(digits[i] - '0');
        quotient[i] = static_cast<char>('0' + remainder / divisor);
        remainder %= divisor;
    }
    return {quotient, remainder};
}

// floor(numerator / divisor / 10^shift), and whether the division is exact.
struct Floor {
    unsigned __int128 whole = 0;
    bool exact = true;
};

// Dividing by 10^shift drops the quotient's last shift digits. Example: 0.7 hours gives numerator
// "25200" with shift 1; over 60 the quotient is "00420", the kept "0042" is 42 and the dropped "0"
// is zero, so the floor is 42 and exact.
Floor FloorOf(const std::string& numerator, std::uint64_t divisor, std::size_t shift) {
    const auto [quotient, remainder] = Over(numerator, divisor);
    // When the shift covers every digit, the whole part is 0 and all the digits are fraction.
    const std::size_t kept = quotient.size() > shift ? quotient.size() - shift : 0;
    Floor floor;
    for (std::size_t i = 0; i < kept; ++i) {
        floor.whole = floor.whole * 10 + static_cast<unsigned>(quotient[i] - '0');
    }
    // Exact only when the division leaves no remainder and every dropped digit is zero.
    floor.exact =
        remainder == 0 && std::all_of(quotient.begin() + static_cast<std::ptrdiff_t>(kept),
                                      quotient.end(), [](char c) { return c == '0'; });
    return floor;
}

// At least two exponent digits, as std::to_chars writes them: 6 gives "e+06", -7 "e-07", 123
// "e+123".
std::string ExponentText(std::int64_t exponent) {
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    if (digits.size() < 2) {
        digits.insert(digits.begin(), '0');
    }
    return (exponent < 0 ? "e-" : "e+") + digits;
}

}  // namespace

// Empty or all-zero digits leave the default zero. Trailing zeros move into the exponent: "0700"
// with exponent -3 gives first 1, last 1, exponent -3 + 2 = -1 and digits "7", that is 0.7.
SoakTime::SoakTime(std::string digits, std::int64_t exponent) {
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        return;
    }
    const std::size_t last = digits.find_last_not_of('0');
    exponent_ = exponent + static_cast<std::int64_t>(digits.size() - 1 - last);
    digits_ = digits.substr(first, last - first + 1);
}

// Each digit after the point lowers the exponent by one: "1.50e2" collects "150" with exponent -2,
// the "e2" raises it to 0, and the constructor stores "15" with exponent 1.
std::optional<SoakTime> SoakTime::OfText(std::string_view text) {
    std::size_t i = text.starts_with('+') ? 1 : 0;
    std::string digits;
    std::int64_t exponent = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        digits.push_back(text[i]);
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && IsDigit(text[i]); ++i) {
            digits.push_back(text[i]);
            --exponent;
        }
    }
    // "." alone or "e5" has no digits and fails, while "5." and ".5" pass.
    if (digits.empty()) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negative = i < text.size() && text[i] == '-';
        i += i < text.size() && (text[i] == '-' || text[i] == '+') ? 1 : 0;
        const std::size_t first = i;
        std::int64_t power = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            // Capping at kExponentCeiling keeps a long run of exponent digits from overflowing 64
            // bits.
            power = std::min(power * 10 + (text[i] - '0'), kExponentCeiling);
        }
        // "1e" and "1e+" have no exponent digits and fail.
        if (i == first) {
            return std::nullopt;
        }
        exponent += negative ? -power : power;
    }
    // Anything left over, a space or a "-" among it, rejects the whole text.
    if (i != text.size()) {
        return std::nullopt;
    }
    return SoakTime(std::move(digits), exponent);
}

// The sign is dropped: frexp gives a fraction in [0.5, 1), and scaling it by 2^24 gives the
// single's whole 24-bit mantissa with no loss. Zero gives mantissa 0, which the constructor turns
// into zero.
SoakTime SoakTime::OfSingle(float hours) {
    int binaryExponent = 0;
    // hours = mantissa x 2^(binaryExponent - 24), the mantissa a whole number of 24 bits.
    const auto mantissa =
        static_cast<std::uint32_t>(std::ldexp(std::frexp(std::fabs(hours), &binaryExponent), 24));
    std::string digits = std::to_string(mantissa);
    std::int64_t power = binaryExponent - 24;
    std::int64_t exponent = 0;
    // 2^-k = 5^k x 10^-k, so a negative power of two is digits times fives.
    for (; power > 0; --power) {
        digits = Times(digits, 2);
    }
    // m x 2^-1 becomes 5m x 10^-1, one factor of 5 and one decimal place for each power, so the
    // decimal value is the binary one exactly.
    for (; power < 0; ++power) {
        digits = Times(digits, 5);
        --exponent;
    }
    return SoakTime(std::move(digits), exponent);
}

std::string SoakTime::Text() const {
    if (IsZero()) {
        return "0";
    }
    const auto n = static_cast<std::int64_t>(digits_.size());
    const std::int64_t e = exponent_;
    // Fixed-form length: n digits and e zeros; n + 1 with a point inside; else "0.", -(n + e)
    // zeros and n digits, which is 2 - e. For 1e6 (digits "1", e 6) fixed takes 7 characters
    // against scientific's 1 + 4 = 5, giving "1e+06"; for 0.7 fixed takes 3 against 5.
    const std::int64_t fixedLength = e >= 0 ? n + e : n + e > 0 ? n + 1 : 2 - e;
    const std::string exponentText = ExponentText(n - 1 + e);
    const auto scientificLength =
        n + (n > 1 ? 1 : 0) + static_cast<std::int64_t>(exponentText.size());
    // Strictly shorter, so a tie keeps the fixed form.
    if (scientificLength < fixedLength) {
        std::string text = digits_.substr(0, 1);
        if (n > 1) {
            text.append(".").append(digits_, 1);
        }
        return text + exponentText;
    }
    if (e >= 0) {
        return digits_ + std::string(static_cast<std::size_t>(e), '0');
    }
    if (n + e > 0) {
        const auto point = static_cast<std::size_t>(n + e);
        return digits_.substr(0, point) + "." + digits_.substr(point);
    }
    return "0." + std::string(static_cast<std::size_t>(-(n + e)), '0') + digits_;
}

long double SoakTime::Hours() const {
    if (IsZero()) {
        return 0;
    }
    return std::strtold((digits_ + "e" + std::to_string(exponent_)).c_str(), nullptr);
}

long double SoakTime::Seconds() const {
    if (IsZero()) {
        return 0;
    }
    // The digits are multiplied by 3600 exactly before conversion, so the seconds are rounded only
    // once and not as the rounded hours times 3600.
    return std::strtold((Times(digits_, 3600) + "e" + std::to_string(exponent_)).c_str(), nullptr);
}

float SoakTime::Single() const {
    if (IsZero()) {
        return 0;
    }
    // Read straight into a single and not through long double, so there is one rounding and no
    // double rounding.
    return std::strtof((digits_ + "e" + std::to_string(exponent_)).c_str(), nullptr);
}

SoakTime::Quotient SoakTime::SecondsOver(std::int32_t divisor) const {
    const auto magnitude = static_cast<std::int64_t>(digits_.size()) + exponent_;
    if (IsZero()) {
        return {};
    }
    // Past these bounds the result is settled without the digit arithmetic, which the bounds keep
    // within 128 bits.
    if (magnitude > kMostMagnitude) {
        return {.beyond = true};
    }
    if (magnitude < kLeastMagnitude) {
        return {.fraction = Fraction::BelowHalf};
    }
    std::string numerator = Times(digits_, 3600);
    // A positive exponent is appended as zeros to make the numerator whole; a negative one becomes
    // the shift.
    if (exponent_ > 0) {
        numerator.append(static_cast<std::size_t>(exponent_), '0');
    }
    const auto shift = static_cast<std::size_t>(std::max<std::int64_t>(-exponent_, 0));
    const auto over = static_cast<std::uint64_t>(divisor);
    const Floor once = FloorOf(numerator, over, shift);
    // The fraction against a half: floor(2x) is 2 floor(x) below it, and 2 floor(x) + 1 from it.
    const Floor twice = FloorOf(Times(numerator, 2), over, shift);
    Quotient quotient;
    // Within the magnitude bounds the floor can still reach 2^63, which is reported as beyond.
    if (once.whole > static_cast<unsigned __int128>(INT64_MAX)) {
        quotient.beyond = true;
        return quotient;
    }
    quotient.whole = static_cast<std::int64_t>(once.whole);
    // Example: 3 seconds over 2 (x = 1.5): once is 1 and not exact; twice is 3, which is 2 x 1 + 1
    // and exact, so Half.
    quotient.fraction = once.exact                      ? Fraction::Zero
                        : twice.whole == 2 * once.whole ? Fraction::BelowHalf
                        : twice.exact                   ? Fraction::Half
                                                        : Fraction::AboveHalf;
    return quotient;
}

std::strong_ordering SoakTime::operator<=>(const SoakTime& other) const {
    if (IsZero() || other.IsZero()) {
        // Zero is the least value: zero against a nonzero value gives false <=> true, less; two
        // zeros are equal.
        return other.IsZero() <=> IsZero();
    }
    const auto magnitude = static_cast<std::int64_t>(digits_.size()) + exponent_;
    const auto otherMagnitude = static_cast<std::int64_t>(other.digits_.size()) + other.exponent_;
    if (magnitude != otherMagnitude) {
        return magnitude <=> otherMagnitude;
    }
    // Neither ends in "0", so the one that is a prefix of the other is the smaller.
    return digits_.compare(other.digits_) <=> 0;
}

}  // namespace ostrane::study
