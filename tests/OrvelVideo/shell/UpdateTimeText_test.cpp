#include "OrvelVideo/shell/UpdateTimeText.h"

#include <gtest/gtest.h>

// 2026-03-05 15:04:30 UTC, in seconds since 2001-01-01.
constexpr orvel::UpdateTime afternoon = 794415870;

// ICU puts a narrow no-break space before the day period.
TEST(UpdateTimeText, DayMonthHourAndMinuteInTheLocalesOwnForm)
{
    EXPECT_EQ(orvel::updateTimeText(afternoon, "en-US", "UTC").toStdString(), "Mar 5, 3:04\u202FPM");
    EXPECT_EQ(orvel::updateTimeText(afternoon, "de-DE", "UTC").toStdString(), "5. März, 15:04");
    EXPECT_EQ(orvel::updateTimeText(afternoon, "en-US", "Europe/Berlin").toStdString(),
              "Mar 5, 4:04\u202FPM");
}
