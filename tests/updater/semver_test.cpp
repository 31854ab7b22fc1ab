// The order of semantic versions decides whether a release is an update.
#include "updater/semver.h"

#include <gtest/gtest.h>

namespace sokara::updater {
namespace {

struct OrderCase {
  const char* name;
  const char* lower;
  const char* higher;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class SemVerOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SemVerOrder, LowerComesFirst) {
  auto lower = parse_semver(GetParam().lower);
  auto higher = parse_semver(GetParam().higher);
  ASSERT_TRUE(lower && higher);
  EXPECT_LT(compare_semver(*lower, *higher), 0);
  // Checking both directions catches a comparison that gives the same sign whatever the order of
  // its arguments.
  EXPECT_GT(compare_semver(*higher, *lower), 0);
}

// "0.1.9" before "0.1.16" and "beta.2" before "beta.11" hold only when the parts are compared as
// numbers; as text, 9 and 2 would sort after 1.
INSTANTIATE_TEST_SUITE_P(Cases, SemVerOrder,
                         ::testing::Values(OrderCase{"Patch", "0.1.16", "0.1.17"},
                                           OrderCase{"PatchAsNumber", "0.1.9", "0.1.16"},
                                           OrderCase{"Minor", "0.1.16", "0.2.0"}, OrderCase{"Major", "0.9.9", "1.0.0"},
                                           OrderCase{"PreReleaseBeforeRelease", "0.1.17-beta.1", "0.1.17"},
                                           OrderCase{"NumericIdentifiers", "1.0.0-beta.2", "1.0.0-beta.11"},
                                           OrderCase{"NumericBeforeAlphanumeric", "1.0.0-1", "1.0.0-alpha"},
                                           OrderCase{"ShorterPreRelease", "1.0.0-alpha", "1.0.0-alpha.1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SemVer, ReadsAndRefuses) {
  // The leading v is accepted. What follows the plus sign is kept whole as build data, while the
  // pre-release "rc.1" is split at its dot into "rc" and "1".
  auto v = parse_semver("v1.2.3-rc.1+build.7");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v->build, "build.7");
  EXPECT_EQ(compare_semver(*parse_semver("1.0.0+a"), *parse_semver("1.0.0+b")), 0) << "build data plays no part";
  // Among the refused forms are a leading zero, too few or too many numbers, an empty pre-release
  // identifier, alone or between dots, and a space in front.
  for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.-3", "1.2.3-", "1.2.3-a..b", "1.2.x", " 1.2.3"}) {
    EXPECT_FALSE(parse_semver(bad)) << bad;
  }
}

}  // namespace
}  // namespace sokara::updater
