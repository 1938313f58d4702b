#include "resultsf/placement.h"

#include <algorithm>
#include <array>

namespace ostrane {

namespace {

// `size` at `wanted`, moved as little as keeps it within `room`.
QRect Within(const QRect& room, QPoint wanted, QSize size) {
    wanted.setX(std::clamp(wanted.x(), room.left(), room.right() + 1 - size.width()));
    wanted.setY(std::clamp(wanted.y(), room.top(), room.bottom() + 1 - size.height()));
    return QRect(wanted, size);
}

// The four rooms of `screen` beside `occupied`: right, left, below and above it.
std::array<QRect, 4> RoomsBeside(const QRect& occupied, const QRect& screen) {
    return {
        QRect(QPoint(occupied.right() + 1, screen.top()), screen.bottomRight()).intersected(screen),
        QRect(screen.topLeft(), QPoint(occupied.left() - 1, screen.bottom())).intersected(screen),
        QRect(QPoint(screen.left(), occupied.bottom() + 1), screen.bottomRight())
            .intersected(screen),
        QRect(screen.topLeft(), QPoint(screen.right(), occupied.top() - 1)).intersected(screen),
    };
}

// Kept within the room, the window stands as near the others' top left as it can: level with
// their top beside them, with their left edge below or above them.
QRect InRoom(const QRect& room, const QRect& occupied, QSize preferred) {
    return Within(room, occupied.topLeft(), preferred.boundedTo(room.size()));
}

// Where no side has room for a readable window: the largest side that still holds a window the
// user can enlarge, the settings window kept in sight.
std::optional<QRect> LargestRoomBeside(const QRect& occupied, const QRect& screen,
                                       QSize preferred) {
    constexpr QSize kUsable{200, 200};
    std::optional<QRect> largest;
    for (const QRect& room : RoomsBeside(occupied, screen)) {
        const QSize size = preferred.boundedTo(room.size());
        if (size.width() >= kUsable.width() && size.height() >= kUsable.height() &&
            (!largest || size.width() * size.height() > largest->width() * largest->height())) {
            largest = InRoom(room, occupied, preferred);
        }
    }
    return largest;
}

}  // namespace

std::optional<QRect> PlaceClearOf(const QRect& occupied, const QRect& screen, QSize preferred,
                                  QSize least) {
    for (const QRect& room : RoomsBeside(occupied, screen)) {
        if (room.width() >= least.width() && room.height() >= least.height()) {
            return InRoom(room, occupied, preferred);
        }
    }
    return std::nullopt;
}

QRect PlaceResults(const QRect& settings, const QRect& viewer, const QRect& screen, QSize preferred,
                   QSize least) {
    if (const auto clear = PlaceClearOf(settings.united(viewer), screen, preferred, least)) {
        return *clear;
    }
    if (const auto sharing = PlaceClearOf(settings, screen, preferred, least)) {
        return *sharing;
    }
    if (const auto smaller = LargestRoomBeside(settings, screen, preferred)) {
        return *smaller;
    }
    return Within(screen, screen.bottomRight(), preferred.boundedTo(screen.size()));
}

}  // namespace ostrane
