// A soak time in hours exactly as its decimal text gives it. The legs of a soak are its seconds
// over the turn interval, truncated, and a single-precision soak time gets them wrong: the single
// nearest 0.7 hours is 2519.99995708 s, 41 legs of 60 s, where 0.7 hours are 2520 s and 42 legs.
// Here the quotient is formed on the decimal digits themselves, with no rounding on the way.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrane::study {

class SoakTime {
public:
    // Zero hours.
    SoakTime() = default;

    // An optional "+", decimal digits with an optional "." (at least one digit), an optional
    // exponent ("e" or "E", an optional sign, digits): the value exactly. Nothing else, and no
    // "-" (no soak time is negative).
    static std::optional<SoakTime> OfText(std::string_view text);

    // The exact value of a single, as the window stores a soak time.
    static SoakTime OfSingle(float hours);

    // The shortest text that gives the value back: the fixed or the exponent form, whichever is
    // shorter, fixed on a tie ("12", "0.7", "1e+06"), as std::to_chars writes a single or double.
    std::string Text() const;

    // The hours, and the hours x 3600, each rounded once to extended.
    long double Hours() const;
    long double Seconds() const;

    // The single nearest the value.
    float Single() const;

    // Where a quotient's fraction lies, for rounding it.
    enum class Fraction { Zero, BelowHalf, Half, AboveHalf };

    // The soak seconds over `divisor`: the whole part and where the fraction lies, exactly.
    // `beyond` for a whole part of 2^63 or more, which is not given.
    struct Quotient {
        std::int64_t whole = 0;
        Fraction fraction = Fraction::Zero;
        bool beyond = false;
    };
    Quotient SecondsOver(std::int32_t divisor) const;

    bool IsZero() const { return digits_.empty(); }

    bool operator==(const SoakTime&) const = default;
    std::strong_ordering operator<=>(const SoakTime& other) const;

private:
    SoakTime(std::string digits, std::int64_t exponent);

    // The value is digits_ x 10^exponent_; digits_ neither begins nor ends with "0", and is empty
    // for zero (with exponent_ 0), so that each value has one form.
    std::string digits_;
    std::int64_t exponent_ = 0;
};

}  // namespace ostrane::study
