// A failure cannot be made without its kind: no constructor of Err takes a text alone or nothing, and no failure
// reply or Status is made of a text. The compiler holds these, so a kind-less failure anywhere fails the build.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>

#include "core/result.h"
#include "records/api_response.h"
#include "records/fields.h"

namespace sokara {
namespace {

static_assert(!std::is_aggregate_v<Err>, "Err{text} would build a failure of kind Failed unsaid");
static_assert(!std::is_default_constructible_v<Err>, "Err{} would be a failure without text or kind");
static_assert(!std::is_constructible_v<Err, const char*>);
static_assert(!std::is_constructible_v<Err, std::string>);
static_assert(!std::is_constructible_v<Err, std::string_view>);
static_assert(!std::is_constructible_v<Err, std::string, ErrorKind>, "the kind's factory names the kind");
static_assert(!std::is_constructible_v<Status, std::string>);
static_assert(!std::is_constructible_v<Status, const char*>);
static_assert(!std::is_constructible_v<Result<int>, std::string>);
static_assert(!std::is_invocable_v<decltype(&records::api_error), std::string>);
static_assert(!std::is_invocable_v<decltype(&records::api_error), const char*>);
static_assert(!std::is_invocable_v<decltype(&records::ApiReply<int>::failure), std::string>);
static_assert(!std::is_invocable_v<decltype(&records::ApiReply<int>::failure), const char*>);

struct KindCase {
  std::string name;
  Err error;
  ErrorKind kind;
};

class FactoryKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(FactoryKind, GivesItsKindAndKeepsTheText) {
  EXPECT_EQ(GetParam().error.kind, GetParam().kind);
  EXPECT_EQ(GetParam().error.text, "Lỗi");
  EXPECT_EQ(records::api_error(GetParam().error).error, "Lỗi");
}

INSTANTIATE_TEST_SUITE_P(Kinds, FactoryKind,
                         ::testing::Values(KindCase{"Failed", Err::failed("Lỗi"), ErrorKind::Failed},
                                           KindCase{"NotFound", Err::not_found("Lỗi"), ErrorKind::NotFound},
                                           KindCase{"Locked", Err::locked("Lỗi"), ErrorKind::Locked},
                                           KindCase{"PassedOn", Err::of(ErrorKind::SessionExpired, "Lỗi"),
                                                    ErrorKind::SessionExpired}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sokara
