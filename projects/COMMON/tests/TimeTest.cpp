/*
 * Checks that a time value prints as colon-separated local text and breaks down correctly, in a
 * fixture that pins the process to UTC and afterwards restores the earlier zone.
 */
#include "COMMON/src/Time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Runs the test in UTC, so the local broken-down form is known.
class CommonTime : public ::testing::Test {
protected:
    CommonTime() {
        if (const char* tz = std::getenv("TZ")) saved_ = tz, hadTz_ = true;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~CommonTime() override {
        // An unset TZ differs from an empty one, so a variable that was absent is removed.
        if (hadTz_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string saved_;
    bool hadTz_ = false;
};

TEST_F(CommonTime, PrintsYearMonthDayHourMinuteSecondWithColons) {
    EXPECT_EQ("1970:01:01:00:00:00", Common::time(0).ToString());
    EXPECT_EQ("2026:05:26:14:03:08", Common::time(1779804188).ToString());
    EXPECT_EQ("2099:12:31:23:59:59", Common::time(4102444799).ToString());
    EXPECT_EQ(1779804188, Common::time(1779804188).GetTime());
    // Months count from 0, so May is 4.
    EXPECT_EQ(4, Common::time(1779804188).GetLocal().tm_mon);
}

}  // namespace
