// Where the study engine meets the windowed program's walk.
//
// Two kernels swim the same walk, on purpose. The window's (simulation/leg_kernel.h) keeps the
// Run's arithmetic bit for bit: positions stored in single, headings in extended, one track after
// another on the program's random source, so that its results file and its drawing never change.
// The study engine's (study/engine/walk_kernel.h) swims in double with each position's rounding
// error carried, many tracks side by side on counter-based streams, so that a study stays right
// past single precision and gives the same bytes on any threads, shards, vector widths and machine.
//
// What the two share is what defines the walk, and the engine takes it from here alone: the
// parameters and turn rules, the legs of a soak, the extended sine and cosine its heading tables
// are made from, and a cell's result as the window's sweep forms it.
#pragma once

#include <cstdint>

#include "simulation/run_parameters.h"
#include "simulation/sweep.h"

namespace ostrane::study {

// The legs a track swims in p.SoakHrs at p.TurnInt, counted as the window's sweep counts them.
// Fails when that is 2^31 or more.
std::int32_t LegsOfSoak(const RunParameters& p);

// Sine and cosine side by side, so that a leg's pair shares one cache line.
struct SineCosine2 {
    double sine;
    double cosine;
};

// Formed in extended, as the window forms its headings' sines and cosines, and rounded once to
// double.
SineCosine2 SineCosineOf(long double angle);

// A cell's result from the sum of its NofTrials net displacements, as the window's sweep forms it.
CellResult SweepCellResult(const RunParameters& p, long double displacementSum);

}  // namespace ostrane::study
