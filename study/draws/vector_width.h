// The vector unit the study engine runs in. Every width gives the same results; the choice is
// only one of speed, so it is the widest the processor has unless a test or a benchmark asks.
#pragma once

#include <optional>
#include <vector>

namespace ostrane::study {

enum class VectorWidth { Baseline, Avx2, Avx512 };

// The widths this processor runs, narrowest first.
const std::vector<VectorWidth>& SupportedVectorWidths();

// The width in use.
VectorWidth ActiveVectorWidth();

// Makes the engine run at `width`, one of the supported ones, or at the widest for nullopt.
// Throws std::invalid_argument for a width the processor does not have.
void UseVectorWidth(std::optional<VectorWidth> width);

const char* VectorWidthName(VectorWidth width);

}  // namespace ostrane::study
