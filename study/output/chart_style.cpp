/*
 * Builds the strokes and markers that give every chart its look. Values are blue and solid, theory
 * is black with dashes of 6 and 4, and the second quantity is vermilion and dotted. A ring is
 * unfilled and wider than a dot, so it shows around one at the same point.
 */
#include "study/output/chart_style.h"

namespace ostrane::study::chart_style {

std::string ValueStroke() {
    return svg::Stroke(kValueColour, "2");
}

std::string BarStroke() {
    return svg::Stroke(kValueColour, "1");
}

std::string TheoryStroke() {
    return svg::Stroke(kTheoryColour, "1.5", "6 4");
}

std::string RingStroke() {
    return svg::Stroke(kRingColour, "1.5", "1.5 2.5");
}

void Dot(svg::Canvas& canvas, long double x, long double y) {
    canvas.Circle("marker", x, y, kMarkerRadius,
                  std::string(" fill=\"").append(kValueColour).append("\""));
}

void Ring(svg::Canvas& canvas, std::string_view cls, long double x, long double y) {
    canvas.Circle(cls, x, y, kRingRadius,
                  std::string(" fill=\"none\" stroke=\"")
                      .append(kRingColour)
                      .append("\" stroke-width=\"1.5\""));
}

}  // namespace ostrane::study::chart_style
