#include "study/output/svg_chart.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "study/models/shortest_text.h"
#include "study/output/chart_style.h"
#include "study/output/svg_canvas.h"

namespace ostrane::study {

namespace {

using svg::Axis;
using svg::Canvas;
using svg::Coordinate;
using svg::DocumentHead;
using svg::FittedSize;
using svg::kGridInk;
using svg::kInk;
using svg::kTextSize;
using svg::NiceAxis;
using svg::TextWidth;
using namespace chart_style;

// A panel per parameter set (chart_style.h), each a plot per soak time of the chart side by side,
// sharing the panel's axes, so that series that coincide in value still each have a plot of their
// own; each quantity in its own colour, line and marker, so that none hides another.
constexpr long double kLeastWidth = 460;
// A lone turn range's theory is a short dash either side of its point.
constexpr long double kLoneHalfWidth = 16;

std::string SoakText(float soakHrs) {
    return ShortestText(soakHrs).append(" h");
}

std::string PanelName(std::size_t index, const ChartPanel& panel) {
    return std::string("panel ")
        .append(std::to_string(index + 1))
        .append(" (")
        .append(panel.title)
        .append(")");
}

void CheckFinite(long double v, std::string_view what, std::size_t index, const ChartPanel& panel,
                 float soakHrs, double turn) {
    if (!std::isfinite(v)) {
        throw std::invalid_argument(PanelName(index, panel)
                                        .append(", ")
                                        .append(SoakText(soakHrs))
                                        .append(", turn ")
                                        .append(ShortestText(turn))
                                        .append(": the ")
                                        .append(what)
                                        .append(" is not a finite number"));
    }
}

// Every soak time of the chart in increasing order; a soak time's colour is its place here.
std::vector<float> CheckedSoakTimes(std::span<const ChartPanel> panels) {
    std::vector<float> soakTimes;
    for (std::size_t i = 0; i < panels.size(); ++i) {
        for (const ChartSeries& series : panels[i].series) {
            if (!std::isfinite(series.soakHrs)) {
                throw std::invalid_argument(
                    PanelName(i, panels[i]).append(": a soak time is not a finite number"));
            }
            for (const ChartPoint& p : series.points) {
                const auto check = [&](long double v, std::string_view what) {
                    CheckFinite(v, what, i, panels[i], series.soakHrs, p.turn);
                };
                check(p.rms, "RMS");
                check(p.rmsStandardError, "standard error of the RMS");
                check(p.rmsTheory, "theoretical RMS");
                check(p.dmg, "DMG");
            }
            soakTimes.push_back(series.soakHrs);
        }
    }
    std::sort(soakTimes.begin(), soakTimes.end());
    soakTimes.erase(std::unique(soakTimes.begin(), soakTimes.end()), soakTimes.end());
    CheckChartShape(panels.size(), soakTimes.size());
    return soakTimes;
}

// The chart's one legend: how each quantity is drawn. Its entries run left to right and wrap at
// the chart's width.
void AddLegendEntries(svg::Legend& legend) {
    legend.Entry("legend-rms", "RMS net displacement, 95% interval",
                 [](Canvas& canvas, long double x, long double y) {
                     canvas.Line(x, y, x + kSwatchWidth, y, ValueStroke());
                     canvas.Line(x + kSwatchWidth / 2, y - 6, x + kSwatchWidth / 2, y + 6,
                                 BarStroke());
                     Dot(canvas, x + kSwatchWidth / 2, y);
                 });
    legend.Entry("legend-theory", "RMS in theory",
                 [](Canvas& canvas, long double x, long double y) {
                     canvas.Line(x, y, x + kSwatchWidth, y, TheoryStroke());
                 });
    legend.Entry("legend-mean", "mean net displacement (DMG)",
                 [](Canvas& canvas, long double x, long double y) {
                     canvas.Line(x, y, x + kSwatchWidth, y, RingStroke());
                     Ring(canvas, "mean-marker", x + kSwatchWidth / 2, y);
                 });
}

// Where the panels stand: the chart's soak times, one plot column each, and the chart's width.
struct Grid {
    std::vector<float> soakTimes;  // increasing; a soak time's column is its place here

    long double PlotLeft(std::size_t column) const {
        return kPlotsLeft + column * (kPlotWidth + kPlotGap);
    }
    long double Width() const {
        return std::max(kLeastWidth, PlotLeft(soakTimes.size()) - kPlotGap + kMargin + 8);
    }
    std::size_t Column(float soakHrs) const {
        return static_cast<std::size_t>(
            std::lower_bound(soakTimes.begin(), soakTimes.end(), soakHrs) - soakTimes.begin());
    }
};

// The axes of one panel, shared by its plots: the turn axis across, the displacement up.
struct PanelAxes {
    Axis x;
    Axis y;
};

PanelAxes FitAxes(const ChartPanel& panel) {
    constexpr long double kInfinity = std::numeric_limits<long double>::infinity();
    long double xLo = kInfinity, xHi = -kInfinity, yLo = kInfinity, yHi = -kInfinity;
    for (const ChartSeries& series : panel.series) {
        for (const ChartPoint& p : series.points) {
            const long double bar = kZ95 * std::fabs(p.rmsStandardError);
            xLo = std::min<long double>(xLo, p.turn);
            xHi = std::max<long double>(xHi, p.turn);
            yLo = std::min({yLo, p.rms - bar, p.rmsTheory, p.dmg});
            yHi = std::max({yHi, p.rms + bar, p.rmsTheory, p.dmg});
        }
    }
    if (xLo > xHi) {
        // Nothing to show: the axes of an ordinary panel.
        return {NiceAxis(0, 100), NiceAxis(0, 1)};
    }
    return {NiceAxis(xLo, xHi), NiceAxis(yLo, yHi)};
}

// One plot of a panel: a soak time's series against the panel's axes, within its frame.
class Plot {
public:
    Plot(Canvas& canvas, const PanelAxes& axes, long double left, long double top)
        : canvas_(canvas), axes_(axes), left_(left), top_(top) {}

    long double X(long double v) const { return left_ + axes_.x.Fraction(v) * kPlotWidth; }
    long double Y(long double v) const {
        return top_ + kPlotHeight - axes_.y.Fraction(v) * kPlotHeight;
    }

    // The soak time (or `heading`) above the plot, the grid and frame, and the x axis's ticks
    // below.
    void Frame(float soakHrs, std::string_view heading) {
        canvas_.Text(left_ + kPlotWidth / 2, top_ - (kPlotTop - kHeadingBaseline),
                     " class=\"soak-heading\" text-anchor=\"middle\"",
                     heading.empty() ? std::string("soak ").append(SoakText(soakHrs))
                                     : std::string(heading));
        GridLines();
        canvas_.Rect("plot", left_, top_, kPlotWidth, kPlotHeight,
                     std::string(" fill=\"none\" stroke=\"").append(kInk).append("\""));
        canvas_.Svg().append("<g class=\"x-ticks\" text-anchor=\"middle\">\n");
        for (std::int64_t k = axes_.x.first; k <= axes_.x.last; ++k) {
            canvas_.Text(X(k * axes_.x.Step()), top_ + kPlotHeight + 16, "", axes_.x.Label(k));
        }
        canvas_.Svg().append("</g>\n");
    }

    // Back to front, each quantity in its own colour and line: the mean's dotted line, the RMS's
    // bars and line and dots, the theory's dashes over them, and the mean's rings on top.
    void Series(const ChartSeries& series) {
        if (series.points.empty()) {
            return;
        }
        std::vector<ChartPoint> points = series.points;
        std::stable_sort(points.begin(), points.end(),
                         [](const ChartPoint& a, const ChartPoint& b) { return a.turn < b.turn; });
        canvas_.Svg().append("<g class=\"series\">\n");
        Polyline("mean", PointList(points, &ChartPoint::dmg), RingStroke());
        Bars(points);
        Polyline("rms", PointList(points, &ChartPoint::rms), ValueStroke());
        for (const ChartPoint& p : points) {
            Dot(canvas_, X(p.turn), Y(p.rms));
        }
        Polyline("theory",
                 PointList(points, &ChartPoint::rmsTheory, points.size() == 1 ? kLoneHalfWidth : 0),
                 TheoryStroke());
        for (const ChartPoint& p : points) {
            Ring(canvas_, "mean-marker", X(p.turn), Y(p.dmg));
        }
        canvas_.Svg().append("</g>\n");
    }

private:
    void GridLines() {
        canvas_.Svg().append("<g class=\"grid\" stroke=\"").append(kGridInk).append("\">\n");
        for (std::int64_t k = axes_.x.first; k <= axes_.x.last; ++k) {
            const long double x = X(k * axes_.x.Step());
            canvas_.Line(x, top_, x, top_ + kPlotHeight, "");
        }
        for (std::int64_t k = axes_.y.first; k <= axes_.y.last; ++k) {
            const long double y = Y(k * axes_.y.Step());
            canvas_.Line(left_, y, left_ + kPlotWidth, y, "");
        }
        canvas_.Svg().append("</g>\n");
    }

    // Each point's 95% interval, a vertical bar with a cap at either end.
    void Bars(std::span<const ChartPoint> points) {
        std::string bars;
        for (const ChartPoint& p : points) {
            const long double bar = kZ95 * p.rmsStandardError;
            const std::string x = Coordinate(X(p.turn));
            const std::string low = Coordinate(Y(p.rms - bar));
            const std::string high = Coordinate(Y(p.rms + bar));
            const std::string capLeft = Coordinate(X(p.turn) - kCapHalfWidth);
            const std::string capRight = Coordinate(X(p.turn) + kCapHalfWidth);
            bars.append("M").append(x).append(" ").append(low).append("V").append(high);
            bars.append("M").append(capLeft).append(" ").append(low).append("H").append(capRight);
            bars.append("M").append(capLeft).append(" ").append(high).append("H").append(capRight);
        }
        canvas_.Svg()
            .append("<path class=\"bars\" d=\"")
            .append(bars)
            .append("\"")
            .append(BarStroke())
            .append("/>\n");
    }

    // A series' points as a polyline's list; a lone point's theory as a short dash either side of
    // it, so that it shows.
    std::string PointList(std::span<const ChartPoint> points, long double ChartPoint::*value,
                          long double halfWidth = 0) const {
        std::string list;
        const auto add = [&](long double x, long double y) {
            list.append(Coordinate(x)).append(",").append(Coordinate(y)).append(" ");
        };
        for (const ChartPoint& p : points) {
            add(X(p.turn) - halfWidth, Y(p.*value));
        }
        if (halfWidth > 0) {
            add(X(points[0].turn) + halfWidth, Y(points[0].*value));
        }
        list.pop_back();
        return list;
    }

    void Polyline(std::string_view cls, const std::string& points, const std::string& stroke) {
        canvas_.Svg()
            .append("<polyline class=\"")
            .append(cls)
            .append("\" points=\"")
            .append(points)
            .append("\"")
            .append(stroke)
            .append("/>\n");
    }

    Canvas& canvas_;
    const PanelAxes& axes_;
    long double left_;
    long double top_;
};

// A parameter set's panel: its title over a plot per soak time of the chart, the displacement's
// ticks and label at the left of the first, the turn axis's label below them all.
class PanelWriter {
public:
    PanelWriter(std::string& svg, const Grid& grid, long double top)
        : canvas_(svg), grid_(grid), top_(top) {}

    // The titles of the chart share one size, the size at which the longest fits.
    static long double TitleSize(std::span<const ChartPanel> panels, long double chartWidth) {
        long double size = kTitleSize;
        for (const ChartPanel& panel : panels) {
            size =
                std::min(size, FittedSize(panel.title, chartWidth - 2 * kMargin, kTitleSize, 0.7L));
        }
        return size;
    }

    void Write(const ChartPanel& panel, long double titleSize, std::string_view turnAxis,
               std::string_view heading) {
        const PanelAxes axes = FitAxes(panel);
        canvas_.Svg().append("<g class=\"panel\">\n");
        Title(panel.title, titleSize);
        YTicks(axes);
        for (std::size_t column = 0; column < grid_.soakTimes.size(); ++column) {
            Plot plot(canvas_, axes, grid_.PlotLeft(column), top_ + kPlotTop);
            plot.Frame(grid_.soakTimes[column], heading);
            for (const ChartSeries& series : panel.series) {
                if (grid_.Column(series.soakHrs) == column) {
                    plot.Series(series);
                }
            }
        }
        AxisLabels(turnAxis);
        canvas_.Svg().append("</g>\n");
    }

private:
    long double PlotsMiddle() const {
        return (kPlotsLeft + grid_.PlotLeft(grid_.soakTimes.size()) - kPlotGap) / 2;
    }

    void Title(const std::string& title, long double size) {
        canvas_.Text(grid_.Width() / 2, top_ + kTitleBaseline,
                     std::string(" class=\"title\" text-anchor=\"middle\" font-weight=\"bold\" "
                                 "font-size=\"")
                         .append(Coordinate(size))
                         .append("\""),
                     title);
    }

    // The displacement's tick labels, once a panel, beside its first plot.
    void YTicks(const PanelAxes& axes) {
        const Plot first(canvas_, axes, kPlotsLeft, top_ + kPlotTop);
        canvas_.Svg().append("<g class=\"y-ticks\" text-anchor=\"end\">\n");
        for (std::int64_t k = axes.y.first; k <= axes.y.last; ++k) {
            canvas_.Text(kPlotsLeft - 6, first.Y(k * axes.y.Step()) + 4, "", axes.y.Label(k));
        }
        canvas_.Svg().append("</g>\n");
    }

    // The turn axis's name under the plots, and the displacement's on two lines turned up the
    // left edge.
    void AxisLabels(std::string_view turnAxis) {
        canvas_.Text(PlotsMiddle(), top_ + kPlotTop + kPlotHeight + 38,
                     " class=\"x-label\" text-anchor=\"middle\"", turnAxis);
        const long double middle = top_ + kPlotTop + kPlotHeight / 2;
        const std::pair<long double, std::string_view> lines[] = {
            {kMargin + 8, "net displacement /"}, {kMargin + 24, "distance swum"}};
        for (const auto& [x, text] : lines) {
            canvas_.Text(
                x, middle,
                std::string(" class=\"y-label\" text-anchor=\"middle\" transform=\"rotate(-90 ")
                    .append(Coordinate(x))
                    .append(" ")
                    .append(Coordinate(middle))
                    .append(")\""),
                text);
        }
    }

    Canvas canvas_;
    const Grid& grid_;
    long double top_;
};

}  // namespace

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
                .append(" fit side by side (narrow the study or leave out --plot)"));
    }
}

std::string RenderChart(std::span<const ChartPanel> panels, std::string_view caption,
                        std::string_view turnAxis, std::string_view heading) {
    CheckChartShape(panels.size(), 0);
    const Grid grid{CheckedSoakTimes(panels)};
    const long double chartWidth = grid.Width();
    svg::Legend legend(chartWidth);
    AddLegendEntries(legend);
    const long double panelsTop = legend.Height();
    const long double captionTop = panelsTop + panels.size() * kPanelHeight;
    std::string svg = DocumentHead(chartWidth, captionTop + kCaptionHeight);
    svg.append(legend.Svg());
    const long double titleSize = PanelWriter::TitleSize(panels, chartWidth);
    for (std::size_t i = 0; i < panels.size(); ++i) {
        PanelWriter(svg, grid, panelsTop + i * kPanelHeight)
            .Write(panels[i], titleSize, turnAxis, heading);
    }
    Canvas(svg).Text(
        kMargin, captionTop + kCaptionHeight / 2 + 4,
        std::string(" class=\"caption\" font-size=\"")
            .append(Coordinate(FittedSize(caption, chartWidth - 2 * kMargin, kTextSize, 0.6L)))
            .append("\""),
        caption);
    svg.append("</svg>\n");
    return svg;
}

}  // namespace ostrane::study
