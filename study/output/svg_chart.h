// A parameter study's chart as SVG text: one panel per parameter set, one below the other, each a
// row of plots, one per soak time, against the cells' turn axis (turn range, or a turning model's
// parameter) on the panel's shared axes: the RMS net displacement with its 95% interval, the RMS
// of the theory, which is the same quantity, and the mean net displacement (DMG) as a series of
// its own, each quantity in a colour, line and marker of its own. One legend above the panels, a
// caption below them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrane::study {

// Displacements are over the distance swum, so dimensionless.
struct ChartPoint {
    double turn;                   // the cell's place on the turn axis
    long double rms;               // RMS net displacement
    long double rmsStandardError;  // of rms across the cell's tracks
    long double rmsTheory;         // the exact expectation of rms
    long double dmg;               // mean net displacement
};

struct ChartSeries {
    float soakHrs;                   // hours
    std::vector<ChartPoint> points;  // in any order
};

struct ChartPanel {
    std::string title;  // UTF-8
    std::vector<ChartSeries> series;
};

// More panels than this are too many to read; more soak times than this do not fit side by side.
inline constexpr std::size_t kMaxChartPanels = 24;
inline constexpr std::size_t kMaxChartSoakTimes = 7;

// Throws std::invalid_argument, naming the count and the limit, for a chart of no panels or of
// more panels or soak times than it can show: a study can be refused before it runs.
void CheckChartShape(std::size_t panels, std::size_t soakTimes);

// A whole SVG document; `caption` (UTF-8) goes below the panels, `turnAxis` (UTF-8) names the
// x axis with its unit, and `heading`, where given, stands above every plot in place of its soak
// time (for a chart whose x axis is the soak time, of one series a panel). A soak time has the same
// column in every panel. Throws std::invalid_argument, naming the limit or the value, for no
// panels, too many panels or soak times, or a value that is not finite.
std::string RenderChart(std::span<const ChartPanel> panels, std::string_view caption,
                        std::string_view turnAxis = "turn range (% of a half turn)",
                        std::string_view heading = {});

}  // namespace ostrane::study
