// The URL test of the shell-open service: the four schemes, a Unicode word character, then at least one more.
#include "shell_services/addresses.h"

#include <gtest/gtest.h>

namespace sokara::shell_services {
namespace {

struct UrlCase {
  const char* name;
  const char* url;
  bool admitted;
};

// GoogleTest finds this overload by the argument's type and prints the case name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }

class ShellOpenUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ShellOpenUrlTest, Admits) {
  EXPECT_EQ(shell_open_admits(GetParam().url), GetParam().admitted) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellOpenUrlTest,
    ::testing::Values(
        UrlCase{"HttpsTwoCharacters", "https://ab", true}, UrlCase{"TelTwoDigits", "tel:12", true},
        UrlCase{"HttpWithPath", "http://example.com/a?b=c", true}, UrlCase{"Mailto", "mailto:ke.toan@example.vn", true},
        // Word characters of any script, marks and connectors included.
        UrlCase{"VietnameseHost", "https://đ.vn", true}, UrlCase{"CombiningMark", "https://\u0301x", true},
        UrlCase{"Underscore", "https://_x", true}, UrlCase{"ThaiDigit", "tel:\u0e51\u0e52", true},
        UrlCase{"AnyCharacterAfterTheFirst", "https://a/", true}, UrlCase{"HttpsOneCharacter", "https://a", false},
        UrlCase{"TelOneDigit", "tel:1", false}, UrlCase{"FileTransfer", "ftp://x.y", false},
        UrlCase{"FilePath", "/etc/passwd", false}, UrlCase{"FileScheme", "file:///etc/passwd", false},
        UrlCase{"CustomScheme", "sokara://localhost/index.html", false},
        UrlCase{"SchemeInCapitals", "HTTPS://ab", false}, UrlCase{"NoWordCharacterFirst", "https://-ab", false},
        UrlCase{"LineFeedSecond", "https://a\nb", false}, UrlCase{"Empty", "", false},
        UrlCase{"SchemeOnly", "https://", false}, UrlCase{"OptionLike", "--help", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sokara::shell_services
