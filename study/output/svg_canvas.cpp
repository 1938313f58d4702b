/*
 * Text and numbers for the SVG writers. Coordinates are written to two decimals regardless of the
 * locale. Tick labels are exact decimals built from an integer and a power of ten. Text is escaped
 * and its width estimated from UTF-8 character counts. Axes are fitted to steps of 1, 2 or 5 times
 * a power of ten. NiceAxis stores ticks as integer indices, so Axis::Label prints each one exactly
 * through DecimalText rather than from a rounded float.
 */
#include "study/output/svg_canvas.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace ostrane::study::svg {

std::string Coordinate(long double v) {
    std::array<char, 64> text{};
    // to_chars writes no terminator, so the string ends at the returned pointer.
    const auto end =
        std::to_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed, 2).ptr;
    return std::string(text.data(), end);
}

std::string DecimalText(std::int64_t n, int exponent) {
    if (n == 0) {
        return "0";
    }
    std::string text = std::to_string(n < 0 ? -n : n);
    if (exponent > 6 || exponent < -6) {
        // Long exponents stay short: (2, 7) gives "2e7".
        text.append("e").append(std::to_string(exponent));
    } else if (exponent >= 0) {
        // (5, 2) gives "500".
        text.append(static_cast<std::size_t>(exponent), '0');
    } else {
        const auto decimals = static_cast<std::size_t>(-exponent);
        // Zeros are padded in front so a digit stands before the point: (5, -2) becomes "005",
        // then "0.05".
        if (text.size() <= decimals) {
            text = std::string(decimals + 1 - text.size(), '0').append(text);
        }
        const std::size_t point = text.size() - decimals;
        text = text.substr(0, point).append(".").append(text, point);
    }
    return n < 0 ? std::string("-").append(text) : text;
}

std::string Escaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped.append("&amp;");
                break;
            case '<':
                escaped.append("&lt;");
                break;
            case '>':
                escaped.append("&gt;");
                break;
            case '"':
                escaped.append("&quot;");
                break;
            default:
                escaped.push_back(c);
        }
    }
    return escaped;
}

std::size_t TextLength(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // Counts every byte except UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" counts
        // once.
        return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    }));
}

long double TextWidth(std::string_view text) {
    // At 12 that is 7.2 per character.
    return 0.6L * kTextSize * TextLength(text);
}

long double Axis::Step() const {
    return mantissa * std::pow(10.0L, exponent);
}

Axis NiceAxis(long double lo, long double hi) {
    // A range collapsed to one value is widened: 50..50 becomes 45..55, and 0..0 becomes
    // -0.1..0.1.
    if (hi - lo <= 1e-12L * std::max(std::fabs(lo), std::fabs(hi))) {
        const long double pad = std::max(std::fabs(lo), 1.0L) / 10;
        lo -= pad;
        hi += pad;
    }
    // The rough step's leading digit picks the mantissa. For 0..100 the rough step is 20,
    // magnitude 10, not above 20, so the mantissa is 2 and the step is 20.
    const long double rough = (hi - lo) / 5;
    int exponent = static_cast<int>(std::floor(std::log10(rough)));
    const long double magnitude = std::pow(10.0L, exponent);
    std::int64_t mantissa = 1;
    // Above five times the magnitude the step becomes the next power of ten, with a mantissa of 1.
    if (rough > 5 * magnitude) {
        ++exponent;
    } else if (rough > 2 * magnitude) {
        mantissa = 5;
    } else if (rough > magnitude) {
        mantissa = 2;
    }
    Axis axis{0, 0, mantissa, exponent};
    // Floor and ceiling make the axis cover lo and hi: 45..55 with step 2 gives ticks 22 to 28, so
    // 44..56.
    axis.first = static_cast<std::int64_t>(std::floor(lo / axis.Step()));
    axis.last = static_cast<std::int64_t>(std::ceil(hi / axis.Step()));
    return axis;
}

long double FittedSize(std::string_view text, long double room, long double size, long double em) {
    const std::size_t length = TextLength(text);
    // The size at which the text fills room at em per character, kept between 8 and size; empty
    // text keeps size.
    return length == 0 ? size : std::clamp(room / (em * length), 8.0L, size);
}

std::string Stroke(std::string_view colour, std::string_view width, std::string_view dashes) {
    std::string attributes = std::string(" fill=\"none\" stroke=\"")
                                 .append(colour)
                                 .append("\" stroke-width=\"")
                                 .append(width)
                                 .append("\"");
    return dashes.empty() ? attributes
                          : attributes.append(" stroke-dasharray=\"").append(dashes).append("\"");
}

std::string DocumentHead(long double chartWidth, long double chartHeight) {
    const std::string width = Coordinate(chartWidth);
    const std::string height = Coordinate(chartHeight);
    // The viewBox matches the width and height, so drawing units equal the document's size.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
        .append("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"")
        .append(width)
        .append("\" height=\"")
        .append(height)
        .append("\" viewBox=\"0 0 ")
        .append(width)
        .append(" ")
        .append(height)
        .append("\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"")
        .append(Coordinate(kTextSize))
        .append("\" fill=\"")
        .append(kInk)
        .append("\">\n<rect width=\"")
        .append(width)
        .append("\" height=\"")
        .append(height)
        .append("\" fill=\"#ffffff\"/>\n");
}

}  // namespace ostrane::study::svg
