#include "support/calendar_names.h"

#include <gtest/gtest.h>

namespace pagelet {
namespace {

TEST(CalendarNames, NamesOnlyTheDaysAndMonthsThereAre) {
  EXPECT_EQ(dayName(0), "Sun");
  EXPECT_EQ(dayName(6), "Sat");
  EXPECT_EQ(dayName(7), "???");
  EXPECT_EQ(dayName(-1), "???");

  EXPECT_EQ(monthName(1), "Jan");
  EXPECT_EQ(monthName(12), "Dec");
  EXPECT_EQ(monthName(0), "???");
  EXPECT_EQ(monthName(13), "???");
  EXPECT_EQ(monthName(-7), "???");
}

}  // namespace
}  // namespace pagelet
