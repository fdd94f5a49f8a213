// formdemo's test fixture: a fresh program, run in the directory of its screen images.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "tests/sweep/formdemo_run.h"

namespace tesk {

// formdemo reads its screen images from the current directory.
class FormdemoRun : public ::testing::Test {
protected:
    void SetUp() override {
        char here[PATH_MAX];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        home_ = here;
        ASSERT_EQ(chdir(TESK_DEMOS_DIR), 0) << TESK_DEMOS_DIR;
        freshprogram();
    }
    void TearDown() override {
        if (!home_.empty()) {
            EXPECT_EQ(chdir(home_.c_str()), 0);
        }
    }

private:
    std::string home_;
};

}  // namespace tesk
