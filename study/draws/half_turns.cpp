#include "study/draws/half_turns.h"

#include <array>
#include <cmath>

namespace ostrane::study {

const double* HalfTurnTable() {
    static const std::array<double, 1024> table = [] {
        std::array<double, 1024> t{};
        for (int j = 0; j < 512; ++j) {
            // The first quarter turn in extended, the others from it by exact symmetries, so that
            // the axes are exactly 0 and 1.
            const long double angle = (j % 128) * std::numbers::pi_v<long double> / 256;
            const long double s = j % 128 == 0 ? 0 : std::sin(angle);
            const long double c = j % 128 == 0 ? 1 : std::cos(angle);
            const long double quarter[4][2] = {{s, c}, {c, -s}, {-s, -c}, {-c, s}};
            t[2 * j] = static_cast<double>(quarter[j / 128][0]);
            t[2 * j + 1] = static_cast<double>(quarter[j / 128][1]);
        }
        return t;
    }();
    return table.data();
}

}  // namespace ostrane::study
