// Where the results window stands on the screen: in room that the program's other windows leave
// free, and never over the settings window, whose Run button must stay in sight.
#pragma once

#include <QRect>
#include <QSize>

#include <optional>

namespace ostrane {

// Where a window of outer size `preferred` covers nothing of `occupied` within `screen`: beside
// it (right, else left) or below or above it, in the first of these with room for `least`, as
// large as `preferred` fits there, as near the top left of `occupied` as it can stand. None
// where no side has room.
std::optional<QRect> PlaceClearOf(const QRect& occupied, const QRect& screen, QSize preferred,
                                  QSize least);

// The results window's place: clear of the settings window and the viewer where the screen has
// room for `least`; else clear of the settings window alone, sharing the viewer's place; else in
// the largest room beside the settings window, smaller; else, where the settings window leaves no
// room at all, as large as fits at the screen's bottom right.
QRect PlaceResults(const QRect& settings, const QRect& viewer, const QRect& screen, QSize preferred,
                   QSize least);

}  // namespace ostrane
