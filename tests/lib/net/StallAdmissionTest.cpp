// Who makes room for a newcomer among unfinished connections: only one that has stalled at least
// the grace, the longest stalled first (the older of two alike), of the newcomer's own address when
// that address is full; otherwise the newcomer is refused.

#include "net/StallAdmission.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using brimlock::admission::Limits;
using brimlock::admission::roomForNewcomer;
using brimlock::admission::Unfinished;

struct RoomCase
{
  const char *name;
  std::vector<Unfinished> unfinished;
  bool fits;
  bool addressFull;
  std::optional<std::size_t> giveWay;
};

// At most 4, at most 2 from one address, safe for 1 s after a step; the newcomer comes at 10 s.
constexpr Limits kLimits{4, 2, 1.0};
constexpr double kNow = 10.0;

class StallAdmission : public testing::TestWithParam<RoomCase>
{
};

TEST_P(StallAdmission, OnlyAConnectionStalledPastTheGraceGivesWay)
{
  const RoomCase &c = GetParam();
  const auto room = roomForNewcomer(c.unfinished, kLimits, kNow);
  EXPECT_EQ(room.fits, c.fits);
  EXPECT_EQ(room.addressFull, c.addressFull);
  EXPECT_EQ(room.giveWay, c.giveWay);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StallAdmission,
    testing::Values(
        RoomCase{"underBothLimits", {{0.0, 1, false}, {0.0, 2, true}, {0.0, 3, false}}, true, false, {}},
        RoomCase{"fullAndAllStepsRecent",
                 {{9.5, 1, false}, {9.9, 2, false}, {9.1, 3, false}, {9.0001, 4, false}},
                 false,
                 false,
                 {}},
        // A step, not the arrival, counts: the oldest arrival stepped a moment ago.
        RoomCase{"fullTheLongestStalledGoes",
                 {{9.9, 1, false}, {8.5, 2, false}, {7.0, 3, false}, {8.9, 4, false}},
                 false,
                 false,
                 2},
        RoomCase{"fullOfTwoStalledAlikeTheOlderGoes",
                 {{7.0, 5, false}, {9.9, 1, false}, {7.0, 3, false}, {9.5, 2, false}},
                 false,
                 false,
                 2},
        RoomCase{"exactlyTheGraceAgo",
                 {{9.0, 1, false}, {9.5, 2, false}, {9.5, 3, false}, {9.5, 4, false}},
                 false,
                 false,
                 0},
        // The address is full: the longest stalled of all belongs to another address and stays.
        RoomCase{"addressFullItsOwnLongestStalledGoes",
                 {{2.0, 1, false}, {8.0, 2, true}, {5.0, 3, true}},
                 false,
                 true,
                 2},
        RoomCase{"addressFullAndItsOwnAllStepsRecent",
                 {{2.0, 1, false}, {9.5, 2, true}, {9.9, 3, true}},
                 false,
                 true,
                 std::nullopt}),
    [](const testing::TestParamInfo<RoomCase> &info) { return std::string(info.param.name); });

} // namespace
