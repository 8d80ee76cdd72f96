/*
 * Checks, with no runtime loaded, that failed results are logged to standard error with code and
 * context, successes stay silent, and the last-error query clears its record and reports -3001.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

#include "StreamCapture.h"
#include "headset/ovrloader/OVRResult.h"

// Without a runtime the error record is empty: the line ends after the context.
TEST(CheckOVRResult, LogsFailuresWithTheRuntimesTextAndPassesSuccess) {
    {
        StreamCapture err(std::cerr);
        EXPECT_FALSE(CheckOVRResult(-6000, "ovr_Create"));
        EXPECT_EQ(err.Text(), "OVRResult -6000 ovr_Create: \n");
    }
    StreamCapture err(std::cerr);
    EXPECT_TRUE(CheckOVRResult(0, "ovr_Create"));
    EXPECT_TRUE(CheckOVRResult(1, "ovr_Create"));
    EXPECT_EQ(err.Text(), "");
}

TEST(ovr_GetLastErrorInfo, WithoutARuntimeClearsTheRecordAndGivesLibLoad) {
    ovrErrorInfo info;
    // Filling every byte with 'x' shows the call writes the string's first and last bytes.
    std::memset(&info, 'x', sizeof(info));
    ovr_GetLastErrorInfo(&info);
    EXPECT_EQ(info.Result, -3001);
    EXPECT_EQ(info.ErrorString[0], '\0');
    EXPECT_EQ(info.ErrorString[511], '\0');
}
