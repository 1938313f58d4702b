// What the charts draw with: SVG elements written with every coordinate to two decimals, text
// escaped and measured, tick-friendly axes, strokes, and the document's head.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrane::study::svg {

inline constexpr long double kTextSize = 12;
inline constexpr std::string_view kInk = "#333333";
inline constexpr std::string_view kGridInk = "#e4e4e4";

// Two decimals, "." whatever the locale. Every coordinate lies on the canvas, so it fits.
std::string Coordinate(long double v);

// The exact text of n * 10^exponent; with the exponent beyond 6 either way, "<n>e<exponent>"
// to keep tick labels short.
std::string DecimalText(std::int64_t n, int exponent);

std::string Escaped(std::string_view text);

// Characters, not bytes, of UTF-8 text.
std::size_t TextLength(std::string_view text);

// Bold sans-serif runs to about 0.7 em a character, plain text to about 0.6: a long text is set
// smaller, down to 8, rather than run past `room`.
long double FittedSize(std::string_view text, long double room, long double size, long double em);

// The width of plain text at kTextSize.
long double TextWidth(std::string_view text);

// An axis from first * step to last * step with a tick at every multiple of step between,
// where step = mantissa * 10^exponent and mantissa is 1, 2 or 5.
struct Axis {
    std::int64_t first;
    std::int64_t last;
    std::int64_t mantissa;
    int exponent;

    long double Step() const;
    long double Low() const { return first * Step(); }
    long double Fraction(long double v) const { return (v - Low()) / ((last - first) * Step()); }
    std::string Label(std::int64_t k) const { return DecimalText(k * mantissa, exponent); }
};

// About five steps over [lo, hi]. A range narrower than 1e-12 of its values shows as one value,
// padded either side by a tenth of its size or by 0.1 when it is below 1, so that the ticks stay
// countable and their labels short.
Axis NiceAxis(long double lo, long double hi);

// A stroke's attributes: no fill, the colour and width, and the dashes where there are some.
std::string Stroke(std::string_view colour, std::string_view width, std::string_view dashes = {});

// Writes SVG elements, every coordinate with two decimals.
class Canvas {
public:
    explicit Canvas(std::string& svg) : svg_(svg) {}

    std::string& Svg() { return svg_; }

    void Text(long double x, long double y, std::string_view attributes, std::string_view text) {
        svg_.append("<text x=\"")
            .append(Coordinate(x))
            .append("\" y=\"")
            .append(Coordinate(y))
            .append("\"")
            .append(attributes)
            .append(">")
            .append(Escaped(text))
            .append("</text>\n");
    }

    void Line(long double x1, long double y1, long double x2, long double y2,
              std::string_view attributes) {
        svg_.append("<line x1=\"")
            .append(Coordinate(x1))
            .append("\" y1=\"")
            .append(Coordinate(y1))
            .append("\" x2=\"")
            .append(Coordinate(x2))
            .append("\" y2=\"")
            .append(Coordinate(y2))
            .append("\"")
            .append(attributes)
            .append("/>\n");
    }

    void Rect(std::string_view cls, long double x, long double y, long double width,
              long double height, std::string_view attributes) {
        svg_.append("<rect class=\"")
            .append(cls)
            .append("\" x=\"")
            .append(Coordinate(x))
            .append("\" y=\"")
            .append(Coordinate(y))
            .append("\" width=\"")
            .append(Coordinate(width))
            .append("\" height=\"")
            .append(Coordinate(height))
            .append("\"")
            .append(attributes)
            .append("/>\n");
    }

    void Circle(std::string_view cls, long double x, long double y, long double radius,
                std::string_view attributes) {
        svg_.append("<circle class=\"")
            .append(cls)
            .append("\" cx=\"")
            .append(Coordinate(x))
            .append("\" cy=\"")
            .append(Coordinate(y))
            .append("\" r=\"")
            .append(Coordinate(radius))
            .append("\"")
            .append(attributes)
            .append("/>\n");
    }

private:
    std::string& svg_;
};

// A chart's legend across a chart `width` wide: its entries side by side, each a swatch and its
// text, on a new row where an entry would overhang the margin.
class Legend {
public:
    static constexpr long double kMargin = 12;
    static constexpr long double kRow = 18;
    static constexpr long double kSwatchWidth = 22;
    static constexpr long double kEntryGap = 18;

    explicit Legend(long double width) : canvas_(svg_), width_(width) {
        svg_.append("<g class=\"legend\">\n");
    }

    Legend(const Legend&) = delete;
    Legend& operator=(const Legend&) = delete;

    // swatch(canvas, x, y) draws the entry's swatch, kSwatchWidth wide, from x on the row's
    // middle y.
    template <typename Swatch>
    void Entry(std::string_view cls, const std::string& text, const Swatch& swatch) {
        const long double textLeft = kSwatchWidth + 6;
        const long double width = textLeft + TextWidth(text);
        if (x_ > kMargin && x_ + width > width_ - kMargin) {
            x_ = kMargin;
            y_ += kRow;
        }
        swatch(canvas_, x_, y_);
        canvas_.Text(x_ + textLeft, y_ + 4, std::string(" class=\"").append(cls).append("\""),
                     text);
        x_ += width + kEntryGap;
    }

    std::string Svg() const { return svg_ + "</g>\n"; }
    long double Height() const { return y_ + kRow / 2 + kMargin / 2; }

private:
    std::string svg_;
    Canvas canvas_;
    long double width_;
    long double x_ = kMargin;
    long double y_ = kMargin + kRow / 2;
};

// The document's head: its size, the font and ink, and a white page.
std::string DocumentHead(long double chartWidth, long double chartHeight);

}  // namespace ostrane::study::svg
