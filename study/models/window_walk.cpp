/*
 * Turns an exact soak time and a turn interval into a track's leg count and swim count, and forms
 * a cell's result as the window's sweep does. LegsAndSwimCount is the core: LegsOfSoak checks and
 * narrows its legs, and SweepCellResult takes its swim count and divides the mean displacement by
 * NominalPath.
 */
#include "study/models/window_walk.h"

#include <string>

#include "simulation/float_checks.h"
#include "simulation/sin_cos.h"

namespace ostrane::study {

SoakLegs LegsAndSwimCount(const SoakTime& soak, std::int32_t turnInt) {
    const SoakTime::Quotient q = soak.SecondsOver(turnInt);
    // Both counts are refused together once the quotient itself passes kMostLegs.
    if (q.beyond || q.whole > kMostLegs) {
        return {.beyond = true};
    }
    using Fraction = SoakTime::Fraction;
    // Rounds half to even on the whole part: 3.5 intervals has odd whole 3 and rounds up to 4,
    // while 2.5 keeps 2.
    const bool up =
        q.fraction == Fraction::AboveHalf || (q.fraction == Fraction::Half && q.whole % 2 == 1);
    const SoakLegs legs{q.whole, q.whole + (up ? 1 : 0), false};
    // Only a whole of exactly kMostLegs that rounds up can pass the limit here.
    return legs.swimCount > kMostLegs ? SoakLegs{.beyond = true} : legs;
}

std::int32_t LegsOfSoak(const SoakTime& soak, std::int32_t turnInt) {
    const SoakLegs legs = LegsAndSwimCount(soak, turnInt);
    // A soak shorter than one interval has no leg even where its swim count rounds to 1, as 0.6
    // intervals does.
    if (legs.beyond || legs.legs < 1) {
        throw LegsOutOfRange("soak hours " + soak.Text() + " at a turn interval of " +
                             std::to_string(turnInt) + " s give " +
                             (legs.beyond ? "more than " + std::to_string(kMostLegs) + " legs"
                                          : std::string("no whole leg")));
    }
    return static_cast<std::int32_t>(legs.legs);
}

long double NominalPath(const SoakTime& soak, float speed) {
    return soak.Seconds() * speed;
}

SineCosine2 SineCosineOf(long double angle) {
    const SineCosine sc = SinCos(angle);
    return {static_cast<double>(sc.sine), static_cast<double>(sc.cosine)};
}

CellResult SweepCellResult(const RunParameters& p, const SoakTime& soak,
                           long double displacementSum) {
    const long double meanDisplacement = Divide(displacementSum, p.NofTrials);
    return CellResult{
        .Algo = static_cast<std::int32_t>(p.Algo),
        .SwimCount = static_cast<std::int32_t>(LegsAndSwimCount(soak, p.TurnInt).swimCount),
        .SoakHrs = soak.Hours(),
        .TurnRange = p.TurnRange,
        .DMG = Divide(meanDisplacement, NominalPath(soak, p.Speed)),
    };
}

}  // namespace ostrane::study
