// The GoogleTest environment of GUI tests: makes the QApplication when the tests start (not in main,
// so that listing the tests works without a display). Register it once per test program:
//   static auto* const gui = ::testing::AddGlobalTestEnvironment(new toolkit::GuiEnvironment);
#pragma once

#include <gtest/gtest.h>

namespace toolkit {

class GuiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace toolkit
