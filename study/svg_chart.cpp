/*
 * Renders chart panels as one SVG document laid out in a grid of at most three columns.
 * RenderChart first refuses an empty or oversized chart and any non-finite value, gathering the
 * sorted distinct soak times that fix each series' colour across all panels. A PanelWriter then
 * appends one panel to the shared string at its grid offset. It fits tidy axes to the points,
 * error bars and theory, then writes the title, grid and ticks, each series and the legend, in
 * that order. Numbers go through to_chars, so the text does not depend on the locale.
 */
#include "study/svg_chart.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace ostrane::study {

namespace {

constexpr std::size_t kMaxColumns = 3;
// A panel's size and, within it, the plot area; the legend takes the column right of the plot.
constexpr long double kPanelWidth = 460;
constexpr long double kPanelHeight = 340;
constexpr long double kPlotLeft = 84;
constexpr long double kPlotTop = 44;
constexpr long double kPlotRight = 338;
constexpr long double kPlotBottom = 288;
constexpr long double kLegendLeft = 350;
constexpr long double kLegendSpacing = 18;
constexpr long double kTitleSize = 14;
constexpr long double kMarkerRadius = 3.5L;
constexpr long double kCapHalfWidth = 3;
constexpr long double kZ95 = 1.96L;  // half-width of a 95% normal interval in standard errors

// Okabe and Ito's palette, whose colours stay apart under the common colour-vision
// deficiencies; its yellow is left out as unreadable on white.
constexpr std::array<std::string_view, kMaxChartSoakTimes> kColours = {
    "#0072b2", "#d55e00", "#009e73", "#cc79a7", "#e69f00", "#56b4e9", "#000000"};
constexpr std::string_view kInk = "#333333";
constexpr std::string_view kGridInk = "#e4e4e4";
constexpr std::string_view kDashes = "6 4";

// Two decimals, "." whatever the locale. Every coordinate lies on the canvas, so it fits.
std::string Coordinate(long double v) {
    std::array<char, 64> text{};
    const auto end =
        std::to_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed, 2).ptr;
    return std::string(text.data(), end);
}

// The exact text of n * 10^exponent; with the exponent beyond 6 either way, "<n>e<exponent>"
// to keep tick labels short.
std::string DecimalText(std::int64_t n, int exponent) {
    // (25, -3) pads "25" to "0025" and gives "0.025"; (-3, 2) gives "-300"; (4, 8) gives "4e8".
    // The sign is removed first and restored last, so the padding and the point work on digits
    // only.
    if (n == 0) {
        return "0";
    }
    std::string text = std::to_string(n < 0 ? -n : n);
    if (exponent > 6 || exponent < -6) {
        text.append("e").append(std::to_string(exponent));
    } else if (exponent >= 0) {
        text.append(static_cast<std::size_t>(exponent), '0');
    } else {
        const auto decimals = static_cast<std::size_t>(-exponent);
        if (text.size() <= decimals) {
            text = std::string(decimals + 1 - text.size(), '0').append(text);
        }
        const std::size_t point = text.size() - decimals;
        text = text.substr(0, point).append(".").append(text, point);
    }
    return n < 0 ? std::string("-").append(text) : text;
}

std::string SoakText(float soakHrs) {
    std::array<char, 32> text{};
    // to_chars with no format writes the float's shortest round-trip text, so 1.5f gives "1.5 h"
    // and 24 gives "24 h".
    const auto end = std::to_chars(text.data(), text.data() + text.size(), soakHrs).ptr;
    return std::string(text.data(), end).append(" h");
}

std::string Escaped(std::string_view text) {
    // Escapes the characters that could end a text node or a double-quoted attribute, which is how
    // every attribute here is quoted.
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

// Characters, not bytes, of UTF-8 text.
std::size_t TextLength(std::string_view text) {
    // Bytes of the form 10xxxxxx continue a character, so counting the others counts characters:
    // "é" is two bytes and one character.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    }));
}

std::string PanelName(std::size_t index, const ChartPanel& panel) {
    return std::string("panel ")
        .append(std::to_string(index + 1))
        .append(" (")
        .append(panel.title)
        .append(")");
}

void CheckFinite(long double v, std::string_view what, std::size_t index, const ChartPanel& panel,
                 float soakHrs, std::int32_t turnRange) {
    // The message locates the value by panel, soak time and turn range, as in "panel 2 (<title>),
    // 1.5 h, turn range 40: the DMG is not a finite number".
    if (!std::isfinite(v)) {
        throw std::invalid_argument(PanelName(index, panel)
                                        .append(", ")
                                        .append(SoakText(soakHrs))
                                        .append(", turn range ")
                                        .append(std::to_string(turnRange))
                                        .append(": the ")
                                        .append(what)
                                        .append(" is not a finite number"));
    }
}

// Every soak time of the chart in increasing order; a soak time's colour is its place here.
std::vector<float> CheckedSoakTimes(std::span<const ChartPanel> panels) {
    // Every value is checked before any drawing, as a non-finite one would otherwise reach the
    // axis fitting. Soak times are deduplicated by exact float equality, so 1.5 in two panels
    // takes one colour.
    std::vector<float> soakTimes;
    for (std::size_t i = 0; i < panels.size(); ++i) {
        for (const ChartSeries& series : panels[i].series) {
            if (!std::isfinite(series.soakHrs)) {
                throw std::invalid_argument(
                    PanelName(i, panels[i]).append(": a soak time is not a finite number"));
            }
            for (const ChartPoint& p : series.points) {
                CheckFinite(p.dmg, "DMG", i, panels[i], series.soakHrs, p.turnRange);
                CheckFinite(p.standardError, "standard error", i, panels[i], series.soakHrs,
                            p.turnRange);
                CheckFinite(p.rmsTheory, "theoretical RMS", i, panels[i], series.soakHrs,
                            p.turnRange);
            }
            soakTimes.push_back(series.soakHrs);
        }
    }
    std::sort(soakTimes.begin(), soakTimes.end());
    soakTimes.erase(std::unique(soakTimes.begin(), soakTimes.end()), soakTimes.end());
    // Checked again with the real soak-time count, which RenderChart's first check left at 0.
    CheckChartShape(panels.size(), soakTimes.size());
    return soakTimes;
}

// An axis from first * step to last * step with a tick at every multiple of step between,
// where step = mantissa * 10^exponent and mantissa is 1, 2 or 5.
struct Axis {
    std::int64_t first;
    std::int64_t last;
    std::int64_t mantissa;
    int exponent;

    // Mantissa 2 and exponent -1 give a step of 0.2; with first 0 and last 5 the axis runs from 0
    // to 1, Fraction(0.5) is 0.5, and Label(3) is DecimalText(6, -1), the exact text "0.6".
    long double Step() const { return mantissa * std::pow(10.0L, exponent); }
    long double Low() const { return first * Step(); }
    long double Fraction(long double v) const { return (v - Low()) / ((last - first) * Step()); }
    std::string Label(std::int64_t k) const { return DecimalText(k * mantissa, exponent); }
};

// About five steps over [lo, hi]. A range narrower than 1e-12 of its values shows as one value,
// padded either side by a tenth of its size or by 0.1 when it is below 1, so that the ticks stay
// countable and their labels short.
Axis NiceAxis(long double lo, long double hi) {
    // A zero-width range is padded too, the test being <=; otherwise rough below would be 0 and
    // its log10 not finite. lo = hi = 3 pads by 0.3 to 2.7..3.3, and lo = hi = 0 pads by 0.1.
    if (hi - lo <= 1e-12L * std::max(std::fabs(lo), std::fabs(hi))) {
        const long double pad = std::max(std::fabs(lo), 1.0L) / 10;
        lo -= pad;
        hi += pad;
    }
    // Picks the smallest step of 1, 2 or 5 times a power of ten that is at least a fifth of the
    // range. For 0.12..0.87, rough is 0.15 and the exponent -1; rough exceeds 0.1, so the mantissa
    // is 2 and the step 0.2, giving ticks 0, 0.2, ..., 1. When rough exceeds 5 times the
    // magnitude, the step moves up to the next power of ten with mantissa 1.
    const long double rough = (hi - lo) / 5;
    int exponent = static_cast<int>(std::floor(std::log10(rough)));
    const long double magnitude = std::pow(10.0L, exponent);
    std::int64_t mantissa = 1;
    if (rough > 5 * magnitude) {
        ++exponent;
    } else if (rough > 2 * magnitude) {
        mantissa = 5;
    } else if (rough > magnitude) {
        mantissa = 2;
    }
    Axis axis{0, 0, mantissa, exponent};
    // floor and ceil widen the axis outward to whole steps, so every value lies inside it.
    axis.first = static_cast<std::int64_t>(std::floor(lo / axis.Step()));
    axis.last = static_cast<std::int64_t>(std::ceil(hi / axis.Step()));
    return axis;
}

class PanelWriter {
public:
    PanelWriter(std::string& svg, long double left, long double top)
        : svg_(svg), left_(left), top_(top) {}

    void Write(const ChartPanel& panel, std::span<const float> soakTimes) {
        // FitAxes must run first, since every later drawing call maps through x_ and y_.
        FitAxes(panel);
        svg_.append("<g class=\"panel\">\n");
        Title(panel.title);
        Frame();
        for (const ChartSeries& series : panel.series) {
            Series(series, Colour(soakTimes, series.soakHrs));
        }
        Legend(panel, soakTimes);
        svg_.append("</g>\n");
    }

private:
    // soakTimes is sorted and holds every series' soak time, so lower_bound finds its exact place,
    // below kMaxChartSoakTimes once CheckChartShape has passed. The same soak time gets the same
    // colour in every panel.
    static std::string_view Colour(std::span<const float> soakTimes, float soakHrs) {
        const auto place = std::lower_bound(soakTimes.begin(), soakTimes.end(), soakHrs);
        return kColours[static_cast<std::size_t>(place - soakTimes.begin())];
    }

    void FitAxes(const ChartPanel& panel) {
        constexpr long double kInfinity = std::numeric_limits<long double>::infinity();
        long double xLo = kInfinity, xHi = -kInfinity, yLo = kInfinity, yHi = -kInfinity;
        for (const ChartSeries& series : panel.series) {
            for (const ChartPoint& p : series.points) {
                // The y range spans both ends of each 95% bar and the theory value as well as the
                // DMG, so none of them is clipped.
                const long double bar = kZ95 * std::fabs(p.standardError);
                xLo = std::min<long double>(xLo, p.turnRange);
                xHi = std::max<long double>(xHi, p.turnRange);
                yLo = std::min({yLo, p.dmg - bar, p.rmsTheory});
                yHi = std::max({yHi, p.dmg + bar, p.rmsTheory});
            }
        }
        // xLo still above xHi means the panel has no points.
        if (xLo > xHi) {
            // Nothing to show: the axes of an ordinary panel.
            x_ = NiceAxis(0, 100);
            y_ = NiceAxis(0, 1);
            return;
        }
        x_ = NiceAxis(xLo, xHi);
        y_ = NiceAxis(yLo, yHi);
    }

    long double X(long double v) const {
        // x maps left to right across the plot area; y is flipped because SVG's y grows downward,
        // so the axis's low end sits at kPlotBottom.
        return left_ + kPlotLeft + x_.Fraction(v) * (kPlotRight - kPlotLeft);
    }
    long double Y(long double v) const {
        return top_ + kPlotBottom - y_.Fraction(v) * (kPlotBottom - kPlotTop);
    }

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

    void Marker(long double x, long double y, std::string_view colour) {
        svg_.append("<circle class=\"marker\" cx=\"")
            .append(Coordinate(x))
            .append("\" cy=\"")
            .append(Coordinate(y))
            .append("\" r=\"")
            .append(Coordinate(kMarkerRadius))
            .append("\" fill=\"")
            .append(colour)
            .append("\"/>\n");
    }

    // Bold sans-serif runs to about 0.7 em a character; a long title is set smaller rather than
    // run into the next panel.
    void Title(const std::string& title) {
        // A 60-character title gets 440 / 42, about 10.48. A 20-character one would get 31.4 and
        // is held at 14, and no title is set below 8. An empty title keeps the full size, avoiding
        // a division by zero.
        const std::size_t length = TextLength(title);
        const long double room = kPanelWidth - 20;
        const long double size =
            length == 0 ? kTitleSize : std::clamp(room / (0.7L * length), 8.0L, kTitleSize);
        Text(left_ + kPanelWidth / 2, top_ + 24,
             std::string(" class=\"title\" text-anchor=\"middle\" font-weight=\"bold\" "
                         "font-size=\"")
                 .append(Coordinate(size))
                 .append("\""),
             title);
    }

    void Frame() {
        // Grid lines are drawn first, under the frame. x tick labels sit 16 below the plot; y tick
        // labels end 6 left of it, moved 4 down to centre on their line.
        const long double plotLeft = left_ + kPlotLeft;
        const long double plotRight = left_ + kPlotRight;
        const long double plotTop = top_ + kPlotTop;
        const long double plotBottom = top_ + kPlotBottom;
        svg_.append("<g class=\"grid\" stroke=\"").append(kGridInk).append("\">\n");
        for (std::int64_t k = x_.first; k <= x_.last; ++k) {
            const long double x = X(k * x_.Step());
            Line(x, plotTop, x, plotBottom, "");
        }
        for (std::int64_t k = y_.first; k <= y_.last; ++k) {
            const long double y = Y(k * y_.Step());
            Line(plotLeft, y, plotRight, y, "");
        }
        svg_.append("</g>\n<rect class=\"plot\" x=\"")
            .append(Coordinate(plotLeft))
            .append("\" y=\"")
            .append(Coordinate(plotTop))
            .append("\" width=\"")
            .append(Coordinate(plotRight - plotLeft))
            .append("\" height=\"")
            .append(Coordinate(plotBottom - plotTop))
            .append("\" fill=\"none\" stroke=\"")
            .append(kInk)
            .append("\"/>\n<g class=\"x-ticks\" text-anchor=\"middle\">\n");
        for (std::int64_t k = x_.first; k <= x_.last; ++k) {
            Text(X(k * x_.Step()), plotBottom + 16, "", x_.Label(k));
        }
        svg_.append("</g>\n<g class=\"y-ticks\" text-anchor=\"end\">\n");
        for (std::int64_t k = y_.first; k <= y_.last; ++k) {
            Text(plotLeft - 6, Y(k * y_.Step()) + 4, "", y_.Label(k));
        }
        svg_.append("</g>\n");
        Text((plotLeft + plotRight) / 2, plotBottom + 36,
             " class=\"x-label\" text-anchor=\"middle\"", "turn range (% of a half turn)");
        const long double yLabelX = left_ + 18;
        const long double yLabelY = (plotTop + plotBottom) / 2;
        // The y label is rotated a quarter turn about its own anchor point, so it reads bottom to
        // top beside the axis.
        Text(yLabelX, yLabelY,
             std::string(" class=\"y-label\" text-anchor=\"middle\" transform=\"rotate(-90 ")
                 .append(Coordinate(yLabelX))
                 .append(" ")
                 .append(Coordinate(yLabelY))
                 .append(")\""),
             "DMG (net displacement / distance swum)");
    }

    void Series(const ChartSeries& series, std::string_view colour) {
        // An empty series draws nothing; the pop_backs below need at least one point to have left
        // a trailing space.
        if (series.points.empty()) {
            return;
        }
        // Sorted by turn range on a copy, so the lines run left to right. stable_sort keeps points
        // with equal turn ranges in their given order.
        std::vector<ChartPoint> points = series.points;
        std::stable_sort(
            points.begin(), points.end(),
            [](const ChartPoint& a, const ChartPoint& b) { return a.turnRange < b.turnRange; });
        std::string theory;
        std::string dmg;
        std::string bars;
        for (const ChartPoint& p : points) {
            const std::string x = Coordinate(X(p.turnRange));
            theory.append(x).append(",").append(Coordinate(Y(p.rmsTheory))).append(" ");
            dmg.append(x).append(",").append(Coordinate(Y(p.dmg))).append(" ");
            const long double bar = kZ95 * p.standardError;
            const std::string low = Coordinate(Y(p.dmg - bar));
            const std::string high = Coordinate(Y(p.dmg + bar));
            const std::string capLeft = Coordinate(X(p.turnRange) - kCapHalfWidth);
            const std::string capRight = Coordinate(X(p.turnRange) + kCapHalfWidth);
            // Each bar is three subpaths in one path: the vertical span of DMG ± 1.96 standard
            // errors, then a cap 2 × kCapHalfWidth wide at each end.
            bars.append("M").append(x).append(" ").append(low).append("V").append(high);
            bars.append("M").append(capLeft).append(" ").append(low).append("H").append(capRight);
            bars.append("M").append(capLeft).append(" ").append(high).append("H").append(capRight);
        }
        theory.pop_back();
        dmg.pop_back();
        // The dashed theory line is drawn first, then the bars, the DMG line and its markers, so
        // the measured values lie on top.
        svg_.append("<g class=\"series\">\n<polyline class=\"theory\" points=\"")
            .append(theory)
            .append("\" fill=\"none\" stroke=\"")
            .append(colour)
            .append("\" stroke-width=\"1.5\" stroke-dasharray=\"")
            .append(kDashes)
            .append("\"/>\n<path class=\"bars\" d=\"")
            .append(bars)
            .append("\" fill=\"none\" stroke=\"")
            .append(colour)
            .append("\"/>\n<polyline class=\"dmg\" points=\"")
            .append(dmg)
            .append("\" fill=\"none\" stroke=\"")
            .append(colour)
            .append("\" stroke-width=\"2\"/>\n");
        for (const ChartPoint& p : points) {
            Marker(X(p.turnRange), Y(p.dmg), colour);
        }
        svg_.append("</g>\n");
    }

    void Legend(const ChartPanel& panel, std::span<const float> soakTimes) {
        // Entries follow the panel's series order, each in its series' colour. Two samples in kInk
        // follow, for the theory line and the interval bar, which every series draws in its own
        // colour.
        const long double x = left_ + kLegendLeft;
        long double y = top_ + kPlotTop + 8;
        svg_.append("<g class=\"legend\">\n");
        for (const ChartSeries& series : panel.series) {
            const std::string_view colour = Colour(soakTimes, series.soakHrs);
            Line(x, y, x + 18, y,
                 std::string(" class=\"legend-dmg\" stroke=\"")
                     .append(colour)
                     .append("\" stroke-width=\"2\""));
            Marker(x + 9, y, colour);
            Text(x + 24, y + 4, "", SoakText(series.soakHrs));
            y += kLegendSpacing;
        }
        Line(x, y, x + 18, y,
             std::string(" class=\"legend-theory\" stroke=\"")
                 .append(kInk)
                 .append("\" stroke-width=\"1.5\" stroke-dasharray=\"")
                 .append(kDashes)
                 .append("\""));
        Text(x + 24, y + 4, "", "theory (RMS)");
        y += kLegendSpacing;
        Line(x + 9, y - 6, x + 9, y + 6,
             std::string(" class=\"legend-bars\" stroke=\"").append(kInk).append("\""));
        Text(x + 24, y + 4, "", "95% interval");
        svg_.append("</g>\n");
    }

    std::string& svg_;
    long double left_;
    long double top_;
    Axis x_{};
    Axis y_{};
};

}  // namespace

// RenderChart first calls this with 0 soak times to check the panel count alone. CheckedSoakTimes
// and CheckStudyChart call it again with the real soak-time count.
void CheckChartShape(std::size_t panels, std::size_t soakTimes) {
    if (panels == 0) {
        throw std::invalid_argument("the chart would have no panels; there is nothing to plot");
    }
    if (panels > kMaxChartPanels) {
        throw std::invalid_argument(
            std::string("the chart would have ")
                .append(std::to_string(panels))
                .append(" panels; at most ")
                .append(std::to_string(kMaxChartPanels))
                .append(" are readable (narrow the study or leave out --plot)"));
    }
    if (soakTimes > kMaxChartSoakTimes) {
        throw std::invalid_argument(
            std::string("the chart would have ")
                .append(std::to_string(soakTimes))
                .append(" soak times; at most ")
                .append(std::to_string(kMaxChartSoakTimes))
                .append(" have colours that stay apart (narrow the study or leave out --plot)"));
    }
}

std::string RenderChart(std::span<const ChartPanel> panels) {
    // Refuses an empty or oversized chart before any point is looked at.
    CheckChartShape(panels.size(), 0);
    const std::vector<float> soakTimes = CheckedSoakTimes(panels);
    // 5 panels give 3 columns and 2 rows, a canvas of 1380 by 680; 2 panels give 2 columns and 1
    // row.
    const std::size_t columns = std::min(panels.size(), kMaxColumns);
    const std::size_t rows = (panels.size() + columns - 1) / columns;
    const std::string width = Coordinate(columns * kPanelWidth);
    const std::string height = Coordinate(rows * kPanelHeight);
    std::string svg("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    svg.append("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"")
        .append(width)
        .append("\" height=\"")
        .append(height)
        .append("\" viewBox=\"0 0 ")
        .append(width)
        .append(" ")
        .append(height)
        .append("\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"11\" fill=\"")
        .append(kInk)
        .append("\">\n<rect width=\"")
        .append(width)
        .append("\" height=\"")
        .append(height)
        .append("\" fill=\"#ffffff\"/>\n");
    for (std::size_t i = 0; i < panels.size(); ++i) {
        // Panel i sits at column i % columns and row i / columns, filling each row left to right;
        // each writer appends to the one shared string.
        PanelWriter(svg, (i % columns) * kPanelWidth, (i / columns) * kPanelHeight)
            .Write(panels[i], soakTimes);
    }
    svg.append("</svg>\n");
    return svg;
}

}  // namespace ostrane::study
