// Tests run at every vector width the processor has.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "study/draws/vector_width.h"

namespace ostrane::study {

// Runs each test of a suite at its width, and at the default afterwards.
class EveryWidth : public testing::TestWithParam<VectorWidth> {
protected:
    void SetUp() override { UseVectorWidth(GetParam()); }
    void TearDown() override { UseVectorWidth(std::nullopt); }
};

// "AVX512", "AVX2", "baseline": the width's name as a test's name may have it.
inline std::string WidthName(const testing::TestParamInfo<VectorWidth>& info) {
    std::string name = VectorWidthName(info.param);
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name;
}

}  // namespace ostrane::study
