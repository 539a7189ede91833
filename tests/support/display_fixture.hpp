#pragma once

// The opening that most tests of the running show share: a virtual display of the show's size
// and a fresh copy of the shipped show folder, both checked before the test's body runs.
//
//   using Stopping = support::DisplayFixture<>;
//   class Settings : public support::DisplayFixture<::testing::TestWithParam<SettingsCase>> {};

#include "support/virtual_display.hpp"
#include "support/work_folder.hpp"

#include <gtest/gtest.h>

namespace support {

template <typename Base = ::testing::Test>
class DisplayFixture : public Base {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.ready()) << "no virtual display";
        ASSERT_TRUE(folder.ready()) << "no working folder";
    }

    VirtualDisplay display;
    WorkFolder folder;
};

} // namespace support
