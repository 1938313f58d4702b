/*
 * Builds a trap study's chart as one SVG string. TrapChart checks the study's shape and every
 * cell's values, lays out the legend, and picks one title size that fits every cell's title. It
 * then has a PanelWriter append each cell's panel, in study order, below the legend, and ends with
 * a caption. Each panel uses Frame to draw one catch-probability plot per soak time, all on shared
 * axes, and then the effective-area plot; Grid gives their left edges. Everything is appended to
 * the same string in drawing order, so later elements paint over earlier ones.
 */
#include "study/output/trap_chart.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "study/models/shortest_text.h"
#include "study/output/chart_style.h"
#include "study/output/svg_canvas.h"
#include "study/output/svg_chart.h"

namespace ostrane::study {

namespace {

using svg::Axis;
using svg::Canvas;
using svg::Coordinate;
using svg::FittedSize;
using svg::kGridInk;
using svg::kInk;
using svg::kTextSize;
using svg::NiceAxis;
using svg::TextWidth;
using namespace chart_style;

// A panel per cell (chart_style.h): a plot per soak time side by side, sharing the probability's
// axes, and the area's plot after them with axes of its own; the diffusion limit is the chart's
// second quantity, in rings.
constexpr long double kAreaGap = 96;  // the area's tick labels and its two-line label
// The diffusion limit is drawn where it lies within this many times the area's scale; beyond, the
// plot says so, so that the walk's own values stay readable.
constexpr long double kLimitInScale = 4;

// The soak time's own text with its unit, as the plot headings show it.
std::string SoakText(const SoakTime& soak) {
    return soak.Text().append(" h");
}

// The distances on a logarithmic scale, from lo to hi (their common logarithms); ticks at every
// power of ten between, and at 2 and 5 times them where the range holds fewer than two.
struct LogAxis {
    // lo and hi are common logarithms of the distances, not the distances themselves.
    long double lo;
    long double hi;

    // Maps a distance to its place across the plot, from 0 at 10^lo to 1 at 10^hi; the value must
    // be positive for the logarithm.
    long double Fraction(long double v) const { return (std::log10(v) - lo) / (hi - lo); }

    std::vector<std::pair<long double, std::string>> Ticks() const {
        std::vector<std::pair<long double, std::string>> ticks;
        const auto first = static_cast<int>(std::floor(lo));
        const auto last = static_cast<int>(std::ceil(hi));
        // Fine when at most one whole power of ten lies inside the range. Example: 3 m to 40 m
        // gives ceil(0.477) = 1 and floor(1.602) = 1, so the difference is 0 and the fine ticks
        // are added.
        const bool fine = std::floor(hi) - std::ceil(lo) < 1;
        for (int e = first; e <= last; ++e) {
            for (const std::int64_t m : {1, 2, 5}) {
                if (m != 1 && !fine) {
                    continue;
                }
                const long double v = m * std::pow(10.0L, e);
                const long double at = std::log10(v);
                // The 1e-12 tolerance keeps a tick that lies exactly on an end but rounds just
                // outside. For 3 m to 40 m the candidates 2 and 50 fall out, leaving 5, 10 and 20.
                if (at >= lo - 1e-12L && at <= hi + 1e-12L) {
                    ticks.emplace_back(v, svg::DecimalText(m, e));
                }
            }
        }
        return ticks;
    }
};

// The chart's one legend: how each quantity is drawn. Its entries run left to right and wrap.
void AddLegendEntries(svg::Legend& legend) {
    // Each swatch repeats how the panels draw that quantity, with the same strokes, dot and ring,
    // so the legend matches the plots.
    legend.Entry("legend-value", "the walk's value, 95% interval",
                 [](Canvas& canvas, long double x, long double y) {
                     canvas.Line(x, y, x + kSwatchWidth, y, ValueStroke());
                     canvas.Line(x + kSwatchWidth / 2, y - 6, x + kSwatchWidth / 2, y + 6,
                                 BarStroke());
                     Dot(canvas, x + kSwatchWidth / 2, y);
                 });
    legend.Entry("legend-theory", "exact theory (straight tracks)",
                 [](Canvas& canvas, long double x, long double y) {
                     canvas.Line(x, y, x + kSwatchWidth, y, TheoryStroke());
                 });
    legend.Entry("legend-limit", "diffusion limit (a limit, not the walk's value)",
                 [](Canvas& canvas, long double x, long double y) {
                     canvas.Line(x, y, x + kSwatchWidth, y, RingStroke());
                     Ring(canvas, "limit-marker", x + kSwatchWidth / 2, y);
                 });
}

// Where the plots of a panel stand.
struct Grid {
    std::size_t soakTimes;

    long double PlotLeft(std::size_t column) const {
        // Columns step by a plot's width plus the gap, starting at kPlotsLeft.
        return kPlotsLeft + column * (kPlotWidth + kPlotGap);
    }
    // PlotLeft(soakTimes) is where one more column would start; taking off kPlotGap gives the
    // right edge of the last probability plot, and kAreaGap then leaves room for the area plot's
    // own tick labels and label.
    long double AreaLeft() const { return PlotLeft(soakTimes) - kPlotGap + kAreaGap; }
    // The chart's full width: the area plot's right edge, plus the margin and 8 more.
    long double Width() const { return AreaLeft() + kPlotWidth + kMargin + 8; }
};

// A frame, its grid lines and its tick labels: the x ticks below, the y ticks at its left.
class Frame {
public:
    Frame(Canvas& canvas, long double left, long double top)
        : canvas_(canvas), left_(left), top_(top) {}

    long double Left() const { return left_; }
    long double Top() const { return top_; }

    void Draw(const std::vector<std::pair<long double, std::string>>& xTicks, const Axis& y,
              const std::function<long double(long double)>& toX) {
        // Grid lines go in one group that carries the grid ink, so each line is given an empty
        // style and takes the group's stroke.
        canvas_.Svg().append("<g class=\"grid\" stroke=\"").append(kGridInk).append("\">\n");
        for (const auto& [v, label] : xTicks) {
            canvas_.Line(toX(v), top_, toX(v), top_ + kPlotHeight, "");
        }
        for (std::int64_t k = y.first; k <= y.last; ++k) {
            const long double at = Y(y, k * y.Step());
            canvas_.Line(left_, at, left_ + kPlotWidth, at, "");
        }
        canvas_.Svg().append("</g>\n");
        // The frame is drawn after the grid lines so its border lies over their ends.
        canvas_.Rect("plot", left_, top_, kPlotWidth, kPlotHeight,
                     std::string(" fill=\"none\" stroke=\"").append(kInk).append("\""));
        canvas_.Svg().append("<g class=\"x-ticks\" text-anchor=\"middle\">\n");
        for (const auto& [v, label] : xTicks) {
            canvas_.Text(toX(v), top_ + kPlotHeight + 16, "", label);
        }
        canvas_.Svg().append("</g>\n");
    }

    // Kept apart from Draw so that only the first probability column and the area plot label their
    // y axes.
    void YTicks(const Axis& y) {
        canvas_.Svg().append("<g class=\"y-ticks\" text-anchor=\"end\">\n");
        for (std::int64_t k = y.first; k <= y.last; ++k) {
            canvas_.Text(left_ - 6, Y(y, k * y.Step()) + 4, "", y.Label(k));
        }
        canvas_.Svg().append("</g>\n");
    }

    long double Y(const Axis& y, long double v) const {
        // Flips the axis fraction because SVG y grows downward: fraction 0 lands on the plot's
        // bottom edge (top_ + kPlotHeight), and 1 lands on top_.
        return top_ + kPlotHeight - y.Fraction(v) * kPlotHeight;
    }

    // A vertical 95% interval with caps.
    std::string Bar(long double x, long double low, long double high) const {
        const std::string cx = Coordinate(x);
        const std::string lo = Coordinate(low);
        const std::string hi = Coordinate(high);
        const std::string left = Coordinate(x - kCapHalfWidth);
        const std::string right = Coordinate(x + kCapHalfWidth);
        // One path: a vertical stroke from low to high, then a cap of width 2 × kCapHalfWidth at
        // each end. Bars are concatenated so that a plot's intervals form a single path element.
        return std::string("M")
            .append(cx)
            .append(" ")
            .append(lo)
            .append("V")
            .append(hi)
            .append("M")
            .append(left)
            .append(" ")
            .append(lo)
            .append("H")
            .append(right)
            .append("M")
            .append(left)
            .append(" ")
            .append(hi)
            .append("H")
            .append(right);
    }

    void Polyline(std::string_view cls, const std::string& points, const std::string& stroke) {
        // A plot with no points for a series, such as one without theory values, gets no polyline
        // element at all.
        if (points.empty()) {
            return;
        }
        canvas_.Svg()
            .append("<polyline class=\"")
            .append(cls)
            .append("\" points=\"")
            .append(points)
            .append("\"")
            .append(stroke)
            .append("/>\n");
    }

    void Path(std::string_view cls, const std::string& d, const std::string& stroke) {
        canvas_.Svg()
            .append("<path class=\"")
            .append(cls)
            .append("\" d=\"")
            .append(d)
            .append("\"")
            .append(stroke)
            .append("/>\n");
    }

    Canvas& Ink() { return canvas_; }

private:
    Canvas& canvas_;
    long double left_;
    long double top_;
};

void AddPoint(std::string& list, long double x, long double y) {
    // Builds the space-separated "x,y" list that a polyline's points attribute takes.
    list.append(list.empty() ? "" : " ").append(Coordinate(x)).append(",").append(Coordinate(y));
}

// A label turned up a plot's left side, on one or two lines.
void YLabel(Canvas& canvas, long double x, long double middle, std::string_view first,
            std::string_view second) {
    // The second line sits 16 units to the right, which after the rotation puts it below the first
    // as read.
    const std::pair<long double, std::string_view> lines[] = {{x, first}, {x + 16, second}};
    for (const auto& [at, text] : lines) {
        if (text.empty()) {
            continue;
        }
        // Each line is rotated by −90° about its own anchor so the text runs upward.
        canvas.Text(at, middle,
                    std::string(" class=\"y-label\" text-anchor=\"middle\" transform=\"rotate(-90 ")
                        .append(Coordinate(at))
                        .append(" ")
                        .append(Coordinate(middle))
                        .append(")\""),
                    text);
    }
}

// A cell's panel.
class PanelWriter {
public:
    // Writes into the chart's string through a Canvas over it; top is the panel's top edge in
    // chart coordinates.
    PanelWriter(std::string& svg, const Grid& grid, long double top)
        : canvas_(svg), grid_(grid), top_(top) {}

    void Write(const std::string& title, long double titleSize, const TrapCellSummary& cell) {
        canvas_.Svg().append("<g class=\"panel\">\n");
        // The title is centred on the whole chart width, at the size TrapChart chose for every
        // panel.
        canvas_.Text(grid_.Width() / 2, top_ + kTitleBaseline,
                     std::string(" class=\"title\" text-anchor=\"middle\" font-weight=\"bold\" "
                                 "font-size=\"")
                         .append(Coordinate(titleSize))
                         .append("\""),
                     title);
        Probabilities(cell);
        Areas(cell);
        canvas_.Svg().append("</g>\n");
    }

private:
    void Probabilities(const TrapCellSummary& cell) {
        // These bounds are taken over every soak and ring of the cell, so that every soak column
        // shares one x and one y axis.
        long double near = std::numeric_limits<long double>::infinity();
        long double far = 0;
        long double top = 0;
        for (const SoakCatch& soak : cell.soaks) {
            for (const RingCatch& ring : soak.rings) {
                near = std::min<long double>(near, ring.inner);
                far = std::max<long double>(far, ring.outer);
                // The y axis has to reach the top of the highest 95% interval as well as the
                // highest theory value.
                top = std::max(top, ring.probability + kZ95 * ring.probabilityStandardError);
                top = std::max(top, ring.theory.value_or(0));
            }
        }
        const LogAxis x{std::log10(near), std::log10(far)};
        // With nothing above zero, 0.01 gives NiceAxis a range that is not empty.
        const Axis y = NiceAxis(0, top > 0 ? top : 0.01L);
        for (std::size_t column = 0; column < cell.soaks.size(); ++column) {
            const SoakCatch& soak = cell.soaks[column];
            Frame frame(canvas_, grid_.PlotLeft(column), top_ + kPlotTop);
            const auto toX = [&](long double v) {
                return frame.Left() + x.Fraction(v) * kPlotWidth;
            };
            canvas_.Text(frame.Left() + kPlotWidth / 2, top_ + kHeadingBaseline,
                         " class=\"soak-heading\" text-anchor=\"middle\"",
                         std::string("soak ").append(SoakText(soak.soakHours)));
            frame.Draw(x.Ticks(), y, toX);
            if (column == 0) {
                frame.YTicks(y);
            }
            canvas_.Svg().append("<g class=\"rings\">\n");
            std::string steps;
            std::string theory;
            std::string bars;
            for (const RingCatch& ring : soak.rings) {
                const long double p = frame.Y(y, ring.probability);
                // Each ring adds a flat segment from its inner to its outer radius at its
                // probability, and consecutive rings join with vertical risers, which together
                // make a step line.
                AddPoint(steps, toX(ring.inner), p);
                AddPoint(steps, toX(ring.outer), p);
                if (ring.theory) {
                    const long double t = frame.Y(y, *ring.theory);
                    AddPoint(theory, toX(ring.inner), t);
                    AddPoint(theory, toX(ring.outer), t);
                }
                const long double bar = kZ95 * ring.probabilityStandardError;
                // Bars and dots stand at the geometric mean of the ring's radii, its midpoint on
                // the log scale. Example: 10 m to 40 m gives 20 m, and log10 20 = 1.301 lies
                // halfway between 1 and 1.602.
                bars.append(frame.Bar(
                    toX(std::sqrt(static_cast<long double>(ring.inner) * ring.outer)),
                    frame.Y(y, ring.probability - bar), frame.Y(y, ring.probability + bar)));
            }
            // Paint order: bars first, then the step line, then the dots over both, and the theory
            // line last on top.
            frame.Path("bars", bars, BarStroke());
            frame.Polyline("probability", steps, ValueStroke());
            for (const RingCatch& ring : soak.rings) {
                Dot(canvas_, toX(std::sqrt(static_cast<long double>(ring.inner) * ring.outer)),
                    frame.Y(y, ring.probability));
            }
            frame.Polyline("theory", theory, TheoryStroke());
            canvas_.Svg().append("</g>\n");
        }
        const long double middle = top_ + kPlotTop + kPlotHeight / 2;
        YLabel(canvas_, kMargin + 8, middle, "probability of a catch,", "by ring");
        // Centred under the probability columns only: halfway between the first column's left edge
        // and the last column's right edge.
        canvas_.Text((kPlotsLeft + grid_.PlotLeft(cell.soaks.size()) - kPlotGap) / 2,
                     top_ + kPlotTop + kPlotHeight + 38,
                     " class=\"x-label\" text-anchor=\"middle\"",
                     "start distance from the trap's centre (m, logarithmic scale)");
    }

    void Areas(const TrapCellSummary& cell) {
        long double last = 0;
        long double top = 0;
        long double limitTop = 0;
        for (const SoakCatch& soak : cell.soaks) {
            // The x axis runs from zero to the longest soak time.
            last = std::max(last, soak.soakHours.Hours());
            top = std::max(
                {top, soak.area + kZ95 * soak.areaStandardError, soak.areaTheory.value_or(0)});
            limitTop = std::max(limitTop, soak.areaDiffusion.value_or(0));
        }
        // The limit is shown when it lies within kLimitInScale times the walk's own top. Example:
        // with a top of 50 m², a limit of 180 (at most 200) is shown and stretches the axis to
        // 180, while a limit of 250 is left out and a note is written instead.
        const bool limitShown = limitTop > 0 && (top == 0 || limitTop <= kLimitInScale * top);
        if (limitShown) {
            top = std::max(top, limitTop);
        }
        const Axis x = NiceAxis(0, last);
        // With no positive value, 1 keeps the axis range from being empty.
        const Axis y = NiceAxis(0, top > 0 ? top : 1);
        Frame frame(canvas_, grid_.AreaLeft(), top_ + kPlotTop);
        const auto toX = [&](long double v) { return frame.Left() + x.Fraction(v) * kPlotWidth; };
        std::vector<std::pair<long double, std::string>> xTicks;
        // Frame::Draw takes explicit tick pairs, so the linear axis's ticks are listed here from
        // its own steps.
        for (std::int64_t k = x.first; k <= x.last; ++k) {
            xTicks.emplace_back(k * x.Step(), x.Label(k));
        }
        canvas_.Text(frame.Left() + kPlotWidth / 2, top_ + kHeadingBaseline,
                     " class=\"area-heading\" text-anchor=\"middle\"", "effective trapping area");
        frame.Draw(xTicks, y, toX);
        frame.YTicks(y);
        std::vector<const SoakCatch*> soaks;
        for (const SoakCatch& soak : cell.soaks) {
            soaks.push_back(&soak);
        }
        // Soaks are sorted by time so that the polylines run left to right; stable_sort keeps
        // equal times in cell order.
        std::stable_sort(soaks.begin(), soaks.end(), [](const SoakCatch* a, const SoakCatch* b) {
            return a->soakHours < b->soakHours;
        });
        canvas_.Svg().append("<g class=\"areas\">\n");
        std::string values;
        std::string theory;
        std::string limit;
        std::string bars;
        for (const SoakCatch* soak : soaks) {
            const long double at = toX(soak->soakHours.Hours());
            AddPoint(values, at, frame.Y(y, soak->area));
            if (soak->areaTheory) {
                AddPoint(theory, at, frame.Y(y, *soak->areaTheory));
            }
            if (soak->areaDiffusion && limitShown) {
                AddPoint(limit, at, frame.Y(y, *soak->areaDiffusion));
            }
            const long double bar = kZ95 * soak->areaStandardError;
            bars.append(frame.Bar(at, frame.Y(y, soak->area - bar), frame.Y(y, soak->area + bar)));
        }
        // The limit line goes first so that the walk's values and theory are painted over it.
        frame.Polyline("limit", limit, RingStroke());
        frame.Path("bars", bars, BarStroke());
        frame.Polyline("area", values, ValueStroke());
        for (const SoakCatch* soak : soaks) {
            Dot(canvas_, toX(soak->soakHours.Hours()), frame.Y(y, soak->area));
        }
        frame.Polyline("theory", theory, TheoryStroke());
        if (limitShown) {
            for (const SoakCatch* soak : soaks) {
                if (soak->areaDiffusion) {
                    Ring(canvas_, "limit-marker", toX(soak->soakHours.Hours()),
                         frame.Y(y, *soak->areaDiffusion));
                }
            }
        } else if (limitTop > 0) {
            const std::string lines[] = {
                "diffusion limit above the plot,",
                "up to " + ShortestText(static_cast<double>(std::round(limitTop))) + " m\u00b2"};
            for (std::size_t i = 0; i < 2; ++i) {
                canvas_.Text(frame.Left() + 6, frame.Top() + 14 + 12 * i,
                             " class=\"limit-note\" font-size=\"10\"", lines[i]);
            }
        }
        canvas_.Svg().append("</g>\n");
        // The label's x works out to the last probability plot's right edge plus kPlotGap and 8,
        // inside the gap that kAreaGap opened.
        YLabel(canvas_, frame.Left() - kAreaGap + kPlotGap + 8, top_ + kPlotTop + kPlotHeight / 2,
               "effective area (m\u00b2)", "");
        canvas_.Text(frame.Left() + kPlotWidth / 2, top_ + kPlotTop + kPlotHeight + 38,
                     " class=\"x-label\" text-anchor=\"middle\"", "soak time (h)");
    }

    Canvas canvas_;
    const Grid& grid_;
    long double top_;
};

std::string CellTitle(const TrapDefinition& study, std::size_t cell,
                      const TrapCellSummary& summary) {
    // Cells run through every turn value of one set before the next set, so dividing by the turn
    // axis size gives the set. Example: with 3 turn values, cell 7 belongs to set 2.
    std::string title = TrapSetName(study, cell / study.walks.TurnAxisSize());
    if (study.walks.states != nullptr) {
        return title;  // each state its own turns: no turn axis
    }
    const bool uniform = summary.models.turns == TurnModel::Uniform;
    // Adds the turn parameter's name and value: the integer TurnRange for the uniform model, and
    // the model's turnParameter otherwise.
    title.append(", ").append(TurnParameterName(summary.models.turns)).append(" ");
    return title.append(uniform ? std::to_string(summary.parameters.TurnRange)
                                : ShortestText(summary.models.turnParameter));
}

void CheckValues(const TrapCellSummary& cell, std::size_t index) {
    // Messages count cells from 1.
    const auto check = [&](long double v, const char* what) {
        if (!std::isfinite(v)) {
            throw std::invalid_argument("cell " + std::to_string(index + 1) + ": the " + what +
                                        " is not a finite number");
        }
    };
    for (const SoakCatch& soak : cell.soaks) {
        check(soak.area, "area");
        check(soak.areaStandardError, "area's standard error");
        // An absent optional is checked as 0, so a missing value passes.
        check(soak.areaTheory.value_or(0), "area's theory");
        check(soak.areaDiffusion.value_or(0), "diffusion limit");
        for (const RingCatch& ring : soak.rings) {
            check(ring.probability, "probability");
            check(ring.probabilityStandardError, "probability's standard error");
        }
    }
}

}  // namespace

void CheckTrapChart(const TrapDefinition& study) {
    std::vector<SoakTime> soakTimes = study.walks.soakHours;
    std::sort(soakTimes.begin(), soakTimes.end());
    // Repeated soak times are counted once against kMaxChartSoakTimes.
    soakTimes.erase(std::unique(soakTimes.begin(), soakTimes.end()), soakTimes.end());
    CheckChartShape(study.CellCount(), soakTimes.size());
}

std::string TrapChart(const TrapDefinition& study, std::span<const TrapCellSummary> cells) {
    // Checking comes first, so an oversized study throws before any text is built.
    CheckTrapChart(study);
    const Grid grid{study.walks.soakHours.size()};
    const long double chartWidth = grid.Width();
    svg::Legend legend(chartWidth);
    AddLegendEntries(legend);
    // Panels start under the legend, whose height depends on how its entries wrapped across the
    // chart width.
    const long double panelsTop = legend.Height();
    const long double captionTop = panelsTop + cells.size() * kPanelHeight;
    std::string svg = svg::DocumentHead(chartWidth, captionTop + kCaptionHeight);
    svg.append(legend.Svg());
    std::vector<std::string> titles;
    long double titleSize = kTitleSize;
    // Values are checked for every cell before any panel is written, so a bad cell throws before
    // the panels are drawn.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        CheckValues(cells[i], i);
        titles.push_back(CellTitle(study, i, cells[i]));
        // The smallest fitted size over all titles is used everywhere, so every panel's title has
        // the same size.
        titleSize = std::min(titleSize,
                             FittedSize(titles.back(), chartWidth - 2 * kMargin, kTitleSize, 0.7L));
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
        PanelWriter(svg, grid, panelsTop + i * kPanelHeight).Write(titles[i], titleSize, cells[i]);
    }
    const std::string caption =
        "Seed " + std::to_string(study.walks.seed) + ", " + std::to_string(study.walks.trials) +
        " animals a ring. Intervals are 95%: 1.96 standard errors either side.";
    // The caption's font size is fitted to the chart width between the margins, and its baseline
    // sits near the middle of the caption band.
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
