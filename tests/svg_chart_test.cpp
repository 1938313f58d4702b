/*
 * Tests the SVG chart renderer by reading back what it writes. Regex helpers pull out the
 * attributes of tags, the content of <text> elements and polyline coordinate lists. Split and
 * Group cut the SVG string into panels, plots, series and named groups at the markup that opens
 * each. The plain tests check which inputs RenderChart refuses and with what message, as well as
 * column layout, the styling of each quantity, the caption, XML escaping and locale independence;
 * the geometry test recovers each axis's pixel mapping from its tick labels and grid lines and
 * checks every drawn value against it. The render tests convert the SVG to PNG with rsvg-convert
 * in a temporary directory, count pixels by colour, and are skipped when that program is not on
 * PATH.
 */
#include "study/output/svg_chart.h"

#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "simulation/number_text.h"
#include "study/models/shortest_text.h"

namespace ostrane::study {

// Names a failing geometry case by its title.
void PrintTo(const ChartPanel& panel, std::ostream* os) {
    *os << panel.title;
}

namespace {

namespace fs = std::filesystem;
using Attributes = std::map<std::string, std::string>;

// Non-finite values for the refusal cases; kInfinity is also negated there so that minus infinity
// is covered too.
constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();
constexpr long double kInfinity = std::numeric_limits<long double>::infinity();

// Turn ranges 0..40 with the RMS falling from 0.9, its standard error 0.02, its theory just above
// and the mean below.
ChartSeries Falling(float soakHrs, long double shift = 0) {
    // Built as {soak time, points}, with the points filled in below.
    ChartSeries series{soakHrs, {}};
    for (std::int32_t t = 0; t <= 40; t += 10) {
        // With shift 0 the RMS runs 0.9, 0.75, 0.6, 0.45, 0.3 at turns 0, 10, 20, 30, 40; a shift
        // moves the whole series so two series of one panel can be told apart.
        const long double rms = 0.9L - 0.015L * t + shift;
        // Fields in order are turn, RMS, standard error, theoretical RMS and DMG, so turn 10 gives
        // {10, 0.75, 0.02, 0.76, 0.67}.
        series.points.push_back({static_cast<double>(t), rms, 0.02L, rms + 0.01L, rms - 0.08L});
    }
    return series;
}

// A fixed caption, for tests that do not look at it.
std::string Chart(const std::vector<ChartPanel>& panels) {
    return RenderChart(panels, "Seed 1, 100 trials a cell.");
}

// Gives the message of the invalid_argument RenderChart throws, or "no exception" so that a chart
// that renders fails the comparison with a readable value; other exception types propagate and
// fail the test.
std::string Message(const std::vector<ChartPanel>& panels) {
    try {
        Chart(panels);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "no exception";
}

// The attributes of every <tag ...> in svg, in document order.
std::vector<Attributes> Tags(std::string_view svg, const std::string& tag) {
    // Group 1 captures the run of name="value" pairs after the tag name; because a space, "/" or
    // ">" must follow the name, searching for "text" does not also match a longer tag name
    // beginning with it.
    const std::regex element(
        std::string("<").append(tag).append(R"re(((?:\s+[\w:-]+="[^"]*")*)\s*/?>)re"));
    // Names may hold colons and hyphens, as stroke-dasharray does; a value runs to the next double
    // quote, which escaping keeps out of values.
    const std::regex attribute(R"re(([\w:-]+)="([^"]*)")re");
    std::vector<Attributes> found;
    for (std::cregex_iterator it(svg.data(), svg.data() + svg.size(), element), end; it != end;
         ++it) {
        Attributes attributes;
        // Copied into a string that outlives the inner iterator, which keeps pointers into it.
        const std::string list = (*it)[1];
        for (std::sregex_iterator a(list.begin(), list.end(), attribute), none; a != none; ++a) {
            // A repeated attribute keeps its last value.
            attributes[(*a)[1]] = (*a)[2];
        }
        found.push_back(attributes);
    }
    return found;
}

std::vector<Attributes> OfClass(std::string_view svg, const std::string& tag,
                                const std::string& cls) {
    std::vector<Attributes> found;
    for (const Attributes& a : Tags(svg, tag)) {
        // The class must equal the whole attribute, so a tag listing several classes is not
        // counted under any one of them.
        if (a.count("class") && a.at("class") == cls) {
            found.push_back(a);
        }
    }
    return found;
}

// The content of every <text> element, as written.
std::vector<std::string> Texts(std::string_view svg) {
    // The content may not contain '<', so a <text> with child elements is not matched; entity
    // references come back as written, undecoded.
    const std::regex text(R"(<text[^>]*>([^<]*)</text>)");
    std::vector<std::string> found;
    for (std::cregex_iterator it(svg.data(), svg.data() + svg.size(), text), end; it != end; ++it) {
        found.push_back((*it)[1]);
    }
    return found;
}

// The part of svg from each `open` to the next; the last part runs to the end.
std::vector<std::string_view> Split(std::string_view svg, std::string_view open) {
    std::vector<std::string_view> parts;
    // Text before the first `open` is dropped: Split("aXbXc", "X") gives "Xb" and "Xc".
    for (std::size_t at = svg.find(open); at != std::string_view::npos;) {
        // Searching from one past the current start keeps the same marker from being found again,
        // so the parts never overlap.
        const std::size_t next = svg.find(open, at + 1);
        // A length of npos takes the rest of svg for the last part.
        parts.push_back(svg.substr(at, next == std::string_view::npos ? next : next - at));
        at = next;
    }
    return parts;
}

// The group that starts with `open`, up to its end tag; the groups split on hold no others.
std::string_view Group(std::string_view svg, std::string_view open) {
    // Only the first match of `open` is used.
    const std::size_t at = svg.find(open);
    // The group ends at the first </g> after it, which is why a nested group would cut it short;
    // when `open` is absent the empty result makes Tags and Texts find nothing.
    return at == std::string_view::npos ? "" : svg.substr(at, svg.find("</g>", at) - at);
}

// A position in the SVG's pixel coordinates.
struct Point {
    double x;
    double y;
};

// Reads the "x,y x,y ..." list of a polyline's points attribute, in order.
std::vector<Point> Points(const std::string& list) {
    std::vector<Point> points;
    // Each number is a run of digits, dots and minus signs, as plain decimals are written.
    const std::regex pair(R"(([-\d.]+),([-\d.]+))");
    for (std::sregex_iterator it(list.begin(), list.end(), pair), end; it != end; ++it) {
        points.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
    }
    return points;
}

TEST(SvgChartTest, RefusesWhatItCannotShow) {
    // Replaces the third point of the 14-hour series in the second panel; the expected message
    // names the panel by number and title, the soak time, and the turn of the replacement point
    // itself, so a turn-30 point placed third is reported as turn 30.
    const auto withPoint = [](ChartPoint p) {
        ChartSeries odd = Falling(14);
        odd.points[2] = p;
        return std::vector<ChartPanel>{{"random", {Falling(12)}}, {"ahead", {odd}}};
    };
    // Soak times 10 to 17 h alternate between two panels, four in each, so neither panel alone has
    // more than seven; the refusal has to count the distinct soak times of the whole chart.
    std::vector<ChartPanel> eightSoakTimes{{"a", {}}, {"b", {}}};
    for (int i = 0; i < 8; ++i) {
        eightSoakTimes[static_cast<std::size_t>(i % 2)].series.push_back(Falling(10.0f + i));
    }
    const struct {
        std::vector<ChartPanel> panels;
        std::string message;
    } cases[] = {
        {{}, "the chart would have no panels; there is nothing to plot"},
        {std::vector<ChartPanel>(25, ChartPanel{"p", {Falling(12)}}),
         "the chart would have 25 panels; at most 24 are readable (narrow the study or leave out "
         "--plot)"},
        {eightSoakTimes,
         "the chart would have 8 soak times; at most 7 fit side by side (narrow the study or leave "
         "out --plot)"},
        {withPoint({20, kNaN, 0.1L, 0.5L, 0.4L}),
         "panel 2 (ahead), 14 h, turn 20: the RMS is not a finite number"},
        {withPoint({20, 0.5L, kInfinity, 0.5L, 0.4L}),
         "panel 2 (ahead), 14 h, turn 20: the standard error of the RMS is not a finite "
         "number"},
        {withPoint({30, 0.5L, 0.1L, -kInfinity, 0.4L}),
         "panel 2 (ahead), 14 h, turn 30: the theoretical RMS is not a finite number"},
        {withPoint({30, 0.5L, 0.1L, 0.5L, kNaN}),
         "panel 2 (ahead), 14 h, turn 30: the DMG is not a finite number"},
        {{{"random", {Falling(std::numeric_limits<float>::quiet_NaN())}}},
         "panel 1 (random): a soak time is not a finite number"},
    };
    // Each case renders separately, so one case's panels cannot affect another's message.
    for (const auto& c : cases) {
        EXPECT_EQ(Message(c.panels), c.message);
    }
}

// Where each plot of a panel begins: at the soak time over it.
constexpr std::string_view kSoakHeading = "class=\"soak-heading\"";

// The plots of a panel, in order: the soak time that heads each and its frame.
struct PlotOf {
    // The heading text, such as "soak 12 h".
    std::string heading;
    // The attributes of the first rect of class plot after the heading; its x, y, width and height
    // bound the plot.
    Attributes frame;
};

// Each part begins inside the heading's start tag, past its '<', so the first '>' ends that tag
// and the first '<' opens its end tag, and the text between them is the heading; .at(0) requires a
// plot frame in every part.
std::vector<PlotOf> PlotsOf(std::string_view panel) {
    std::vector<PlotOf> plots;
    for (const std::string_view part : Split(panel, kSoakHeading)) {
        const std::size_t text = part.find('>') + 1;
        plots.push_back({std::string(part.substr(text, part.find('<') - text)),
                         OfClass(part, "rect", "plot").at(0)});
    }
    return plots;
}

// Panels with different soak times: every panel has a plot for each soak time of the chart, in
// increasing order, and each series stands in the plot of its own soak time, so that series that
// coincide in value never lie on one another.
TEST(SvgChartTest, EachSoakTimeHasAPlotOfItsOwnInEveryPanel) {
    // The first panel lists 14 h before 12 h, so column order must come from sorting and not from
    // input order; the three distinct soak times give each panel three columns, one of them empty.
    const std::vector<ChartPanel> panels{{"ahead", {Falling(14, 0.1L), Falling(12)}},
                                         {"directional", {Falling(14), Falling(16.5f, 0.05L)}}};
    const std::string svg = Chart(panels);
    // Each panel's chunk runs from its own opening markup to the next panel's.
    const std::vector<std::string_view> chunks = Split(svg, "<g class=\"panel\">");
    ASSERT_EQ(chunks.size(), 2u);
    // The 16.5f soak time must be written as "16.5", with no trailing zeros or extra digits.
    const std::vector<std::string> headings{"soak 12 h", "soak 14 h", "soak 16.5 h"};
    std::vector<std::string> columnLefts;
    for (std::size_t p = 0; p < chunks.size(); ++p) {
        SCOPED_TRACE(panels[p].title);
        const std::vector<PlotOf> plots = PlotsOf(chunks[p]);
        ASSERT_EQ(plots.size(), headings.size());
        for (std::size_t column = 0; column < plots.size(); ++column) {
            EXPECT_EQ(plots[column].heading, headings[column]);
            // The first panel's columns fix the x positions that the second panel's columns must
            // repeat.
            if (p == 0) {
                columnLefts.push_back(plots[column].frame.at("x"));
            }
            EXPECT_EQ(plots[column].frame.at("x"), columnLefts[column]) << "one column a soak time";
        }
        // Each series' markers lie within the frame of its soak time's plot.
        for (const ChartSeries& series : panels[p].series) {
            // Rebuilds the heading from the series' soak time with the same shortest-text
            // formatting the expected headings assume.
            const std::string heading = "soak " + ShortestText(series.soakHrs).append(" h");
            const std::size_t column = static_cast<std::size_t>(
                std::find(headings.begin(), headings.end(), heading) - headings.begin());
            ASSERT_LT(column, plots.size()) << heading;
            // This column's part runs only to the next heading, so a series drawn in the wrong
            // column leaves a marker count other than its five points.
            const std::string_view part = Split(chunks[p], kSoakHeading)[column];
            const std::vector<Attributes> markers = OfClass(part, "circle", "marker");
            ASSERT_EQ(markers.size(), series.points.size()) << heading;
            const double left = std::stod(plots[column].frame.at("x"));
            const double right = left + std::stod(plots[column].frame.at("width"));
            for (const Attributes& m : markers) {
                EXPECT_GE(std::stod(m.at("cx")), left) << heading;
                EXPECT_LE(std::stod(m.at("cx")), right) << heading;
            }
        }
    }
    // Columns run left to right in increasing soak time.
    EXPECT_LT(std::stod(columnLefts[0]), std::stod(columnLefts[1]));
    EXPECT_LT(std::stod(columnLefts[1]), std::stod(columnLefts[2]));
}

// Each quantity is drawn alike wherever it appears, in a colour, line and marker of its own, as
// the one legend shows it: the RMS solid with filled dots and its bars, its theory dashed, the
// mean dotted with rings wider than the dots, so that a ring shows around a dot it coincides with.
TEST(SvgChartTest, EachQuantityHasItsOwnColourLineAndMarker) {
    const std::vector<ChartPanel> panels{{"ahead", {Falling(12), Falling(14, 0.1L)}},
                                         {"directional", {Falling(16)}}};
    const std::string svg = Chart(panels);
    // Gathers the distinct (stroke, dash pattern) pairs of a class, with "solid" standing for no
    // dasharray, so that one pair means every panel and series draws that class alike.
    const auto strokes = [&](const std::string& tag, const std::string& cls) {
        std::set<std::pair<std::string, std::string>> found;
        for (const Attributes& a : OfClass(svg, tag, cls)) {
            found.insert(
                {a.at("stroke"), a.count("stroke-dasharray") ? a.at("stroke-dasharray") : "solid"});
        }
        return found;
    };
    const auto rms = strokes("polyline", "rms");
    const auto theory = strokes("polyline", "theory");
    const auto mean = strokes("polyline", "mean");
    ASSERT_EQ(rms.size(), 1u);
    ASSERT_EQ(theory.size(), 1u);
    ASSERT_EQ(mean.size(), 1u);
    EXPECT_EQ(rms.begin()->second, "solid");
    EXPECT_NE(theory.begin()->second, "solid");
    EXPECT_NE(mean.begin()->second, "solid");
    EXPECT_NE(theory.begin()->second, mean.begin()->second);
    // Three distinct strokes mean the three quantities never share a colour.
    const std::set<std::string> colours{rms.begin()->first, theory.begin()->first,
                                        mean.begin()->first};
    EXPECT_EQ(colours.size(), 3u);
    // The error bars are undashed paths in the RMS colour.
    EXPECT_EQ(strokes("path", "bars"),
              (std::set<std::pair<std::string, std::string>>{{rms.begin()->first, "solid"}}));
    std::set<std::string> dotFills;
    std::set<std::string> dotRadii;
    for (const Attributes& dot : OfClass(svg, "circle", "marker")) {
        dotFills.insert(dot.at("fill"));
        dotRadii.insert(dot.at("r"));
    }
    std::set<std::string> rings;
    for (const Attributes& ring : OfClass(svg, "circle", "mean-marker")) {
        EXPECT_EQ(ring.at("fill"), "none") << "the dot within shows";
        // Compared with the first radius in the set, which is the dot radius when all dots share
        // one.
        EXPECT_GT(std::stod(ring.at("r")), std::stod(*dotRadii.begin()));
        rings.insert(ring.at("stroke"));
    }
    EXPECT_EQ(dotFills, std::set<std::string>{rms.begin()->first});
    EXPECT_EQ(rings, std::set<std::string>{mean.begin()->first});

    // The one legend shows the three as they are drawn.
    EXPECT_EQ(Split(svg, "<g class=\"legend\">").size(), 1u);
    const std::string_view legend = Group(svg, "<g class=\"legend\">");
    // The legend labels, in this order.
    EXPECT_EQ(Texts(legend),
              (std::vector<std::string>{"RMS net displacement, 95% interval", "RMS in theory",
                                        "mean net displacement (DMG)"}));
    std::set<std::string> swatches;
    // Each swatch is a line whose stroke must be one of the plotted colours, and together they
    // must be all three.
    for (const Attributes& line : Tags(legend, "line")) {
        swatches.insert(line.at("stroke"));
    }
    EXPECT_EQ(swatches, colours);
}

// The caption sits below every panel, and the titles share one size, however long each is.
TEST(SvgChartTest, OneCaptionBelowThePanelsAndTitlesOfOneSize) {
    // The second title is far longer than the rest, which is what forces the shared title size
    // down.
    const std::vector<ChartPanel> panels{
        {"random", {Falling(12)}},
        {"directional, speed 0.3 m/s, turn interval 28800 s, bias 359 deg", {Falling(12)}},
        {"ahead", {Falling(12)}},
        {"ahead, speed 2 m/s", {Falling(12)}}};
    const std::string svg = RenderChart(panels, "Seed 42, 2000 trials a cell.");
    const std::vector<Attributes> captions = OfClass(svg, "text", "caption");
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_NE(svg.find(">Seed 42, 2000 trials a cell.</text>"), std::string::npos);
    // The page height declared on the root svg element.
    const double height = std::stod(Tags(svg, "svg").at(0).at("height"));
    const double captionY = std::stod(captions[0].at("y"));
    EXPECT_LT(captionY, height);
    for (const Attributes& plot : OfClass(svg, "rect", "plot")) {
        // The caption's y lies more than 36 pixels below the bottom edge of every plot.
        EXPECT_GT(captionY, std::stod(plot.at("y")) + std::stod(plot.at("height")) + 36);
    }
    std::set<std::string> sizes;
    for (const Attributes& title : OfClass(svg, "text", "title")) {
        sizes.insert(title.at("font-size"));
    }
    EXPECT_EQ(sizes.size(), 1u);
    // All titles share one size, so the long title pulls every title below 14.
    EXPECT_LT(std::stod(*sizes.begin()), 14) << "the longest title is set smaller to fit";
}

TEST(SvgChartTest, EscapesTextForXml) {
    // The title holds <, >, double quotes and &, plus a non-ASCII degree sign that the expected
    // output keeps unchanged.
    const std::vector<ChartPanel> panels{{"<b>\"R&D\"</b> °", {Falling(12)}}};
    const std::string svg = RenderChart(panels, "a < b & c");
    const std::vector<Attributes> titles = OfClass(svg, "text", "title");
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_NE(svg.find(">&lt;b&gt;&quot;R&amp;D&quot;&lt;/b&gt; °</text>"), std::string::npos);
    EXPECT_NE(svg.find(">a &lt; b &amp; c</text>"), std::string::npos);
    // No raw tag or unescaped ampersand from the input survives anywhere in the output, not only
    // in the title.
    EXPECT_EQ(svg.find("<b>"), std::string::npos);
    EXPECT_EQ(svg.find("R&D"), std::string::npos);
}

// A numpunct facet whose decimal point is a comma; installed in the global locale, it makes any
// stream formatting that uses the global locale write commas.
struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

// Neither the C++ global locale nor the program's own decimal separator reaches the numbers.
TEST(SvgChartTest, NumbersDoNotDependOnTheLocale) {
    // The 12.5 h soak time and the 0.125 shift give numbers with fractional digits, where a comma
    // would show.
    const std::vector<ChartPanel> panels{{"ahead", {Falling(12.5f), Falling(14, 0.125L)}}};
    const std::string plain = Chart(panels);
    // locale::global returns the locale it replaces, which is put back below.
    const std::locale saved =
        std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    SetDecimalSeparator(',');
    const std::string underComma = Chart(panels);
    // Both settings are restored before comparing, so that later tests run under the defaults.
    SetDecimalSeparator('.');
    std::locale::global(saved);
    EXPECT_EQ(underComma, plain);
    // The soak heading is written with a dot.
    EXPECT_NE(plain.find("12.5 h"), std::string::npos);
}

// The pixel map of an axis, read back from its tick labels and grid lines.
struct Scale {
    // The value and pixel of the first tick; Pixel maps any other value linearly from there.
    double value0;
    double pixel0;
    // Negative on the y axis: ticks 0 at pixel 300 and 1 at pixel 100 give -200, so 0.5 maps to
    // pixel 200.
    double pixelsPerUnit;
    double Pixel(double v) const { return pixel0 + (v - value0) * pixelsPerUnit; }
};

// Coordinates are written with two decimals: half a hundredth of rounding on a point and on
// each of the two grid lines that set the scale.
constexpr double kPixelTolerance = 0.016;

// Fits the scale through the first and last ticks and checks that every tick between lies on it
// within tolerance and that values increase; labels are parsed with stod, so they must be plain
// numbers.
Scale ReadScale(const std::vector<std::string>& labels, const std::vector<double>& pixels) {
    EXPECT_GE(labels.size(), 2u);
    EXPECT_EQ(labels.size(), pixels.size());
    // After recording the failure, returns the scale that maps each value to the same pixel
    // number, so callers can go on without dividing by zero.
    if (labels.size() < 2 || labels.size() != pixels.size()) {
        return {0, 0, 1};
    }
    std::vector<double> values;
    for (const std::string& label : labels) {
        values.push_back(std::stod(label));
    }
    const Scale scale{values.front(), pixels.front(),
                      (pixels.back() - pixels.front()) / (values.back() - values.front())};
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_NEAR(scale.Pixel(values[i]), pixels[i], kPixelTolerance) << "tick " << labels[i];
        if (i > 0) {
            EXPECT_GT(values[i], values[i - 1]) << "tick " << labels[i];
        }
    }
    return scale;
}

// Runs the geometry test once for each panel listed in INSTANTIATE_TEST_SUITE_P below.
class SvgChartGeometryTest : public testing::TestWithParam<ChartPanel> {};

// Every value sits where the axes' own ticks say it should, inside the plot of its soak time: the
// RMS's markers and line, its bars 1.96 standard errors either side, its theory (a lone point's as
// a dash either side of it), and the mean's markers and line, each line in order of turn range.
// The plots of a panel share its displacement axis.
TEST_P(SvgChartGeometryTest, ValuesSitWhereTheTicksSay) {
    const ChartPanel& panel = GetParam();
    // The panel is rendered alone, through a span over it, with an empty caption.
    const std::string svg = RenderChart(std::span(&panel, 1), "");
    std::vector<float> soakTimes;
    for (const ChartSeries& series : panel.series) {
        soakTimes.push_back(series.soakHrs);
    }
    // Distinct soak times in increasing order, matching the left-to-right order of the plots;
    // series of equal soak time share one column.
    std::sort(soakTimes.begin(), soakTimes.end());
    soakTimes.erase(std::unique(soakTimes.begin(), soakTimes.end()), soakTimes.end());
    const std::vector<std::string_view> plots = Split(svg, kSoakHeading);
    ASSERT_EQ(plots.size(), soakTimes.size());
    // The y labels are read once from the first y-ticks group and used for every plot, because the
    // plots share one displacement axis.
    const std::vector<std::string> yLabels = Texts(Group(svg, "<g class=\"y-ticks\""));
    std::vector<Scale> yScales;

    for (std::size_t column = 0; column < plots.size(); ++column) {
        SCOPED_TRACE(testing::Message() << "soak time " << soakTimes[column]);
        const std::string_view plot = plots[column];
        const Attributes frame = OfClass(plot, "rect", "plot").at(0);
        const double left = std::stod(frame.at("x"));
        const double top = std::stod(frame.at("y"));
        const double right = left + std::stod(frame.at("width"));
        const double bottom = top + std::stod(frame.at("height"));
        std::vector<double> xGrid;
        std::vector<double> yGrid;
        // A grid line with equal x1 and x2 is vertical and marks a turn-range tick; any other is
        // horizontal and marks a displacement tick at its y1.
        for (const Attributes& line : Tags(Group(plot, "<g class=\"grid\""), "line")) {
            if (line.at("x1") == line.at("x2")) {
                xGrid.push_back(std::stod(line.at("x1")));
            } else {
                yGrid.push_back(std::stod(line.at("y1")));
            }
        }
        // Labels and grid lines are paired in order, so label i must belong to grid line i.
        const Scale x = ReadScale(Texts(Group(plot, "<g class=\"x-ticks\"")), xGrid);
        const Scale y = ReadScale(yLabels, yGrid);
        EXPECT_GT(x.pixelsPerUnit, 0);
        // SVG y grows downwards, so larger values need a negative slope.
        EXPECT_LT(y.pixelsPerUnit, 0) << "larger values higher up";
        yScales.push_back(y);

        // Checks a point sits at the pixel of (turn range, value), moved by dx along x, and lies
        // within the frame, each within the tolerance.
        const auto expectAt = [&](Point p, double turnRange, double value, double dx = 0) {
            EXPECT_NEAR(p.x, x.Pixel(turnRange) + dx, kPixelTolerance);
            EXPECT_NEAR(p.y, y.Pixel(value), kPixelTolerance);
            EXPECT_GE(p.x, left - kPixelTolerance);
            EXPECT_LE(p.x, right + kPixelTolerance);
            EXPECT_GE(p.y, top - kPixelTolerance);
            EXPECT_LE(p.y, bottom + kPixelTolerance);
        };
        const auto centres = [](std::string_view svg, const std::string& cls) {
            std::vector<Point> points;
            for (const Attributes& c : OfClass(svg, "circle", cls)) {
                points.push_back({std::stod(c.at("cx")), std::stod(c.at("cy"))});
            }
            return points;
        };
        // Series of this soak time in input order; the plot's series groups must follow the same
        // order, since series s is compared with the s-th group.
        std::vector<const ChartSeries*> ofThisSoakTime;
        for (const ChartSeries& series : panel.series) {
            if (series.soakHrs == soakTimes[column]) {
                ofThisSoakTime.push_back(&series);
            }
        }
        const std::vector<std::string_view> series = Split(plot, "<g class=\"series\">");
        ASSERT_EQ(series.size(), ofThisSoakTime.size());
        for (std::size_t s = 0; s < series.size(); ++s) {
            std::vector<ChartPoint> expected = ofThisSoakTime[s]->points;
            // Lines run in order of turn range, so the "unsorted" case's turns 40, 0, 20 are
            // expected as 0, 20, 40; stable_sort keeps input order among equal turns.
            std::stable_sort(
                expected.begin(), expected.end(),
                [](const ChartPoint& a, const ChartPoint& b) { return a.turn < b.turn; });
            const auto line = [&](const std::string& cls) {
                return Points(OfClass(series[s], "polyline", cls).at(0).at("points"));
            };
            const std::vector<Point> rms = line("rms");
            const std::vector<Point> theory = line("theory");
            const std::vector<Point> mean = line("mean");
            const std::vector<Point> markers = centres(series[s], "marker");
            const std::vector<Point> meanMarkers = centres(series[s], "mean-marker");
            const std::string bars = OfClass(series[s], "path", "bars").at(0).at("d");
            // Each bar is a subpath "M x y1 V y2": the move is checked against the lower end of
            // the interval and the V target against the upper end, so bars are drawn from bottom
            // to top.
            const std::regex bar(R"(M([-\d.]+) ([-\d.]+)V([-\d.]+))");
            std::vector<Point> barLows;
            std::vector<Point> barHighs;
            for (std::sregex_iterator it(bars.begin(), bars.end(), bar), end; it != end; ++it) {
                barLows.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
                barHighs.push_back({std::stod((*it)[1]), std::stod((*it)[3])});
            }
            // A lone point's theory is a two-vertex polyline, a dash 16 pixels either side of it;
            // otherwise the theory line has one vertex per point.
            const bool lone = expected.size() == 1;
            ASSERT_EQ(rms.size(), expected.size());
            ASSERT_EQ(theory.size(), lone ? 2 : expected.size());
            ASSERT_EQ(mean.size(), expected.size());
            ASSERT_EQ(markers.size(), expected.size());
            ASSERT_EQ(meanMarkers.size(), expected.size());
            // Points with zero standard error still have a bar, of zero length.
            ASSERT_EQ(barLows.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                const ChartPoint& p = expected[i];
                SCOPED_TRACE(testing::Message() << "turn range " << p.turn);
                const double value = static_cast<double>(p.rms);
                // 1.96 standard errors give the half-width of the 95% interval; a standard error
                // of 0.02 gives 0.0392 either side.
                const double half = 1.96 * static_cast<double>(p.rmsStandardError);
                const double dmg = static_cast<double>(p.dmg);
                expectAt(rms[i], p.turn, value);
                expectAt(markers[i], p.turn, value);
                expectAt(barLows[i], p.turn, value - half);
                expectAt(barHighs[i], p.turn, value + half);
                expectAt(mean[i], p.turn, dmg);
                expectAt(meanMarkers[i], p.turn, dmg);
                if (lone) {
                    expectAt(theory[0], p.turn, static_cast<double>(p.rmsTheory), -16);
                    expectAt(theory[1], p.turn, static_cast<double>(p.rmsTheory), 16);
                } else {
                    expectAt(theory[i], p.turn, static_cast<double>(p.rmsTheory));
                }
            }
        }
    }
    // Every plot's y scale must put zero at the same pixel and have the same slope, to a relative
    // 1e-9; the first plot is compared with itself.
    for (const Scale& y : yScales) {
        EXPECT_NEAR(y.Pixel(0), yScales[0].Pixel(0), kPixelTolerance);
        EXPECT_NEAR(y.pixelsPerUnit, yScales[0].pixelsPerUnit, 1e-9 * std::fabs(y.pixelsPerUnit));
    }
}

// Covers negative values and values above 1, a single value, one turn range shared by two soak
// times, all zeros, very small and very large magnitudes, and turns given out of order; in "one
// value" and "all zero" the data have no spread, yet ReadScale still needs two ticks of different
// value.
INSTANTIATE_TEST_SUITE_P(
    Panels, SvgChartGeometryTest,
    testing::Values(
        ChartPanel{"typical", {Falling(12), Falling(14, 0.05L)}},
        ChartPanel{"coinciding", {Falling(16), Falling(12), Falling(14)}},
        ChartPanel{"beyond 0..1",
                   {{12,
                     {{0, -0.3L, 0.5L, 3.0L, -2.0L},
                      {50, 1.8L, 0.25L, -1.0L, 0.5L},
                      {100, 0.4L, 0, 0.4L, 0.4L}}}}},
        ChartPanel{"one value", {{12, {{20, 0.5L, 0, 0.5L, 0.5L}}}}},
        ChartPanel{
            "a lone turn range",
            {{12, {{30, 0.5L, 0.01L, 0.8L, 0.45L}}}, {14, {{30, 0.4L, 0.02L, 0.42L, 0.1L}}}}},
        ChartPanel{"all zero", {{12, {{0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}}}}},
        ChartPanel{"tiny",
                   {{12, {{0, 3e-6L, 1e-7L, 2.9e-6L, 2e-6L}, {10, 1e-6L, 2e-7L, 1.2e-6L, 1e-6L}}}}},
        ChartPanel{"large", {{12, {{0, 67890, 900, 65000, 60000}, {5, 12345, 40, 12000, 11000}}}}},
        ChartPanel{"below a millionth",
                   {{12, {{0, 3e-9L, 1e-10L, 2.9e-9L, 2e-9L}, {10, 1e-9L, 0, 1e-9L, 1e-9L}}}}},
        ChartPanel{"beyond a million",
                   {{12, {{0, 4e9L, 2e8L, 1e9L, 3e9L}, {10, 1e10L, 0, 1e10L, 9e9L}}}}},
        ChartPanel{"unsorted",
                   {{12,
                     {{40, 0.1L, 0.01L, 0.1L, 0.08L},
                      {0, 0.9L, 0.02L, 1, 0.85L},
                      {20, 0.3L, 0.1L, 0.35L, 0.25L}}}}}),
    [](const testing::TestParamInfo<ChartPanel>& info) {
        // Test names allow only letters, digits and underscores, so "beyond 0..1" becomes
        // "beyond_0__1".
        std::string name = info.param.title;
        std::replace_if(
            name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
        return name;
    });

// The rendered picture from a real SVG renderer, as RGBA rows.
struct Picture {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    // Four bytes per pixel, RGBA, row after row, as Render fills them.
    std::vector<png_byte> pixels;

    // Pixels of this colour ("#rrggbb") with x in [fromX, toX) and y in [fromY, toY): exactly
    // the colour or, with `blend`, at least half of it over white, as the edges of a thin line
    // that the renderer smooths are.
    std::size_t Count(const std::string& colour, png_uint_32 fromX, png_uint_32 toX,
                      png_uint_32 fromY = 0, png_uint_32 toY = ~png_uint_32{0},
                      bool blend = false) const {
        // Drops the '#' and reads the six hex digits as one number.
        const unsigned long rgb = std::stoul(colour.substr(1), nullptr, 16);
        const int want[3] = {static_cast<int>((rgb >> 16) & 0xff),
                             static_cast<int>((rgb >> 8) & 0xff), static_cast<int>(rgb & 0xff)};
        std::size_t count = 0;
        // toY is clipped to the height so its default reaches the bottom row; toX is not clipped,
        // so callers keep it within the width.
        for (png_uint_32 row = fromY; row < std::min(toY, height); ++row) {
            for (png_uint_32 col = fromX; col < toX; ++col) {
                const png_byte* p = &pixels[(static_cast<std::size_t>(row) * width + col) * 4];
                // Only fully opaque pixels count.
                bool near = p[3] == 0xff;
                for (int k = 0; k < 3; ++k) {
                    // In blend mode a channel may be off by at most half its distance to white:
                    // for a wanted 64 that allows 0 to 159, and a wanted 255 allows only 255; an
                    // exact match passes in either mode.
                    near = near && (blend ? 2 * std::abs(p[k] - want[k]) <= 255 - want[k]
                                          : p[k] == want[k]);
                }
                count += near;
            }
        }
        return count;
    }
};

// Reports whether any directory of PATH, split on colons, holds an executable of that name; an
// unset PATH finds nothing.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const fs::path candidate = fs::path(rest.substr(0, colon)) / program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
    }
    return false;
}

class SvgChartRenderTest : public testing::Test {
protected:
    void SetUp() override {
        if (!OnPath("rsvg-convert")) {
            GTEST_SKIP() << "rsvg-convert is not installed (Debian package librsvg2-bin)";
        }
        // mkdtemp replaces the six X's in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/ostrane-chart-XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    void TearDown() override {
        std::error_code ignored;
        // Errors go into `ignored` so cleanup never throws, including when SetUp skipped before
        // dir_ was set.
        fs::remove_all(dir_, ignored);
    }

    // Renders svg with rsvg-convert and checks the picture has the size the SVG declares.
    Picture Render(const std::string& svg) {
        const fs::path in = dir_ / "chart.svg";
        const fs::path out = dir_ / "chart.png";
        // The temporary stream is flushed and closed at the end of this statement, before the
        // child reads the file.
        std::ofstream(in, std::ios::binary) << svg;
        std::string program = "rsvg-convert";
        std::string outFlag = "-o";
        std::string outPath = out.string();
        std::string inPath = in.string();
        // posix_spawnp takes non-const char pointers, so the arguments live in local strings whose
        // data() is writable; the list ends with a null pointer.
        char* argv[] = {program.data(), outFlag.data(), outPath.data(), inPath.data(), nullptr};
        pid_t child = 0;
        Picture picture;
        // Searches PATH as OnPath did in SetUp; the child gets this process's environment.
        if (posix_spawnp(&child, "rsvg-convert", nullptr, nullptr, argv, environ) != 0) {
            ADD_FAILURE() << "could not start rsvg-convert";
            return picture;
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        // The simplified libpng API needs a zeroed struct with its version set before reading.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, out.c_str())) {
            ADD_FAILURE() << "no PNG: " << image.message;
            return picture;
        }
        // Asking for RGBA makes libpng convert the PNG to four bytes per pixel, the layout Count
        // indexes.
        image.format = PNG_FORMAT_RGBA;
        picture.width = image.width;
        picture.height = image.height;
        picture.pixels.resize(PNG_IMAGE_SIZE(image));
        // A row stride of 0 means tightly packed rows, matching the buffer sized by
        // PNG_IMAGE_SIZE.
        EXPECT_TRUE(png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr))
            << image.message;
        const Attributes root = Tags(svg, "svg").at(0);
        // The picture must have the declared size, so SVG coordinates such as plot rects can be
        // used as pixel coordinates.
        EXPECT_EQ(picture.width, std::stod(root.at("width")));
        EXPECT_EQ(picture.height, std::stod(root.at("height")));
        return picture;
    }

    fs::path dir_;
};

// The pixels of a colour within a plot area of the chart.
std::size_t InPlot(const Picture& picture, const Attributes& plot, const std::string& colour) {
    // Plot coordinates are truncated to whole pixels; only exact colour matches are counted.
    const auto at = [&](const char* name) {
        return static_cast<png_uint_32>(std::stod(plot.at(name)));
    };
    return picture.Count(colour, at("x"), at("x") + at("width"), at("y"), at("y") + at("height"));
}

// Two panels, one with the soak time of 12 hours only, the other with 16 only: each series shows
// in the plot of its own panel and soak time, and the other two plots are empty, on a white page.
TEST_F(SvgChartRenderTest, EachSeriesShowsInItsOwnPlot) {
    // The title's special characters check that escaping keeps the SVG readable by a real
    // renderer.
    const std::vector<ChartPanel> panels{{"<ahead> & \"12 h\"", {Falling(12)}},
                                         {"directional", {Falling(16, -0.2L)}}};
    const std::string svg = Chart(panels);
    const std::string rms = OfClass(svg, "polyline", "rms").at(0).at("stroke");
    const std::vector<Attributes> plots = OfClass(svg, "rect", "plot");
    // Every panel gets both soak times of the chart, so the frames come as panel one at 12 h and
    // 16 h, then panel two at 12 h and 16 h.
    ASSERT_EQ(plots.size(), 4u) << "two panels of two soak times";
    const Picture picture = Render(svg);
    ASSERT_FALSE(picture.pixels.empty());
    // Five markers of radius 3.5 cover well over 100 pixels of solid colour.
    EXPECT_GT(InPlot(picture, plots[0], rms), 100u) << "the first panel's 12 h";
    EXPECT_EQ(InPlot(picture, plots[1], rms), 0u) << "the first panel's 16 h";
    EXPECT_EQ(InPlot(picture, plots[2], rms), 0u) << "the second panel's 12 h";
    EXPECT_GT(InPlot(picture, plots[3], rms), 100u) << "the second panel's 16 h";
    // Every pixel of the leftmost and rightmost columns is opaque white, so the page has a white
    // background out to its edges.
    EXPECT_EQ(
        picture.Count("#ffffff", 0, 1) + picture.Count("#ffffff", picture.width - 1, picture.width),
        2u * picture.height);
}

// Three soak times whose values coincide, with the mean, the RMS and its theory equal too, as
// under a strong directional bias: every soak time's plot still shows each of the three
// quantities in its own colour.
TEST_F(SvgChartRenderTest, SeriesThatCoincideAllShow) {
    ChartSeries same{12, {}};
    for (std::int32_t t = 0; t <= 40; t += 10) {
        const long double v = 1 - 0.005L * t;
        // Theory and DMG equal the RMS, so all three lines and both kinds of marker lie on top of
        // one another.
        same.points.push_back({static_cast<double>(t), v, 0.001L, v, v});
    }
    std::vector<ChartSeries> series(3, same);
    series[1].soakHrs = 14;
    series[2].soakHrs = 16;
    const std::string svg = Chart({{"directional", series}});
    const std::vector<Attributes> plots = OfClass(svg, "rect", "plot");
    ASSERT_EQ(plots.size(), 3u);
    const std::string colours[] = {OfClass(svg, "polyline", "rms").at(0).at("stroke"),
                                   OfClass(svg, "polyline", "theory").at(0).at("stroke"),
                                   OfClass(svg, "polyline", "mean").at(0).at("stroke")};
    const Picture picture = Render(svg);
    ASSERT_FALSE(picture.pixels.empty());
    for (const Attributes& plot : plots) {
        for (const std::string& colour : colours) {
            // Adds exact matches to blended ones; blended also includes exact pixels, so each of
            // those counts twice toward the required 41.
            EXPECT_GT(InPlot(picture, plot, colour) +
                          picture.Count(colour, static_cast<png_uint_32>(std::stod(plot.at("x"))),
                                        static_cast<png_uint_32>(std::stod(plot.at("x")) +
                                                                 std::stod(plot.at("width"))),
                                        static_cast<png_uint_32>(std::stod(plot.at("y"))),
                                        static_cast<png_uint_32>(std::stod(plot.at("y")) +
                                                                 std::stod(plot.at("height"))),
                                        true),
                      40u)
                << colour << " in the plot at x " << plot.at("x");
        }
    }
}

// A study of one turn range has one point per soak time: its dashed theory still shows, as a
// dash either side of the point, well away from the RMS's marker.
TEST_F(SvgChartRenderTest, ALoneTurnRangeShowsItsTheory) {
    // The theory at 0.8 lies far above the RMS at 0.2, so the dash cannot be hidden by the marker.
    const std::vector<ChartPanel> panels{{"lone", {{12, {{30, 0.2L, 0.01L, 0.8L, 0.15L}}}}}};
    const std::string svg = Chart(panels);
    const Attributes theory = OfClass(svg, "polyline", "theory").at(0);
    const std::vector<Point> dash = Points(theory.at("points"));
    ASSERT_EQ(dash.size(), 2u);
    const Picture picture = Render(svg);
    ASSERT_FALSE(picture.pixels.empty());
    // The dash's row, truncated to a whole pixel.
    const auto row = static_cast<png_uint_32>(dash[0].y);
    // Dashes of 6 in every 10 pixels along 32.
    EXPECT_GE(picture.Count(theory.at("stroke"), static_cast<png_uint_32>(dash[0].x),
                            static_cast<png_uint_32>(dash[1].x) + 1, row - 1, row + 2, true),
              16u);
}

// The most panels and soak times the chart takes: 24 panels one below the other, each of seven
// plots side by side, all on the page, and every quantity's colour on it.
TEST_F(SvgChartRenderTest, RendersTheLargestChart) {
    // kMaxChartPanels panels, each given kMaxChartSoakTimes series with soak times 10, 11, 12 h
    // and so on.
    std::vector<ChartPanel> panels(kMaxChartPanels, ChartPanel{"p", {}});
    for (ChartPanel& panel : panels) {
        for (std::size_t i = 0; i < kMaxChartSoakTimes; ++i) {
            panel.series.push_back(Falling(10.0f + static_cast<float>(i)));
        }
    }
    const std::string svg = Chart(panels);
    const Picture largest = Render(svg);
    ASSERT_FALSE(largest.pixels.empty());
    std::set<double> columns;
    std::set<double> rows;
    for (const Attributes& plot : OfClass(svg, "rect", "plot")) {
        columns.insert(std::stod(plot.at("x")));
        rows.insert(std::stod(plot.at("y")));
        // Every plot ends inside the page.
        EXPECT_LT(std::stod(plot.at("x")) + std::stod(plot.at("width")), largest.width);
        EXPECT_LT(std::stod(plot.at("y")) + std::stod(plot.at("height")), largest.height);
    }
    // Distinct frame x positions are the columns and distinct y positions the rows, so each count
    // must be at its maximum.
    EXPECT_EQ(columns.size(), kMaxChartSoakTimes);
    EXPECT_EQ(rows.size(), kMaxChartPanels);
    for (const char* cls : {"rms", "theory", "mean"}) {
        const std::string colour = OfClass(svg, "polyline", cls).at(0).at("stroke");
        // Counted over the whole picture with blending, since lines in so many small plots may be
        // too thin for exact matches.
        EXPECT_GT(largest.Count(colour, 0, largest.width, 0, ~png_uint_32{0}, true), 100u) << cls;
    }
}

}  // namespace
}  // namespace ostrane::study
