// The one look of the study's and the trap's charts: a panel per parameter set or cell, one below
// the other, its title over plots of one size side by side; a walk's values blue and solid, with
// filled dots and error bars; exact theory black and dashed; a second quantity (the mean net
// displacement, the diffusion limit) vermilion and dotted, with rings that show around a dot
// where the two coincide. Okabe and Ito's colours stay apart under the common colour-vision
// deficiencies.
#pragma once

#include <string>
#include <string_view>

#include "study/output/svg_canvas.h"

namespace ostrane::study::chart_style {

inline constexpr long double kMargin = 12;
inline constexpr long double kTitleSize = 14;
inline constexpr long double kPlotsLeft = 92;  // the y axis's two-line label and its tick labels
inline constexpr long double kPlotWidth = 180;
inline constexpr long double kPlotHeight = 180;
inline constexpr long double kPlotGap =
    28;  // room for the tick labels that overhang a plot's sides
// Within a panel, from its top: the title's baseline, the plots' headings' baseline, the plots'
// top, and the panel's height, whose foot holds the tick labels and the x axis's label.
inline constexpr long double kTitleBaseline = 22;
inline constexpr long double kHeadingBaseline = 46;
inline constexpr long double kPlotTop = 54;
inline constexpr long double kPanelHeight = kPlotTop + kPlotHeight + 52;
inline constexpr long double kMarkerRadius = 3.5L;
inline constexpr long double kRingRadius = 5.5L;
inline constexpr long double kCapHalfWidth = 3;
inline constexpr long double kSwatchWidth = svg::Legend::kSwatchWidth;
inline constexpr long double kCaptionHeight = 30;
inline constexpr long double kZ95 =
    1.96L;  // half-width of a 95% normal interval in standard errors

inline constexpr std::string_view kValueColour = "#0072b2";
inline constexpr std::string_view kTheoryColour = "#000000";
inline constexpr std::string_view kRingColour = "#d55e00";

// The strokes of the three quantities, the same in the plots and in the legends.
std::string ValueStroke();
std::string BarStroke();
std::string TheoryStroke();
std::string RingStroke();

// A value's filled dot, and the second quantity's wider ring, of class `cls`.
void Dot(svg::Canvas& canvas, long double x, long double y);
void Ring(svg::Canvas& canvas, std::string_view cls, long double x, long double y);

}  // namespace ostrane::study::chart_style
