// Showing a saved dossier file: only paths inside the dossier folders are shown, a file selected in its folder, a
// folder opened; blank, missing and outside paths answer with a text and show nothing.
#include "tax_dossiers/file_reveal.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/fs.h"
#include "core/utf8.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"
#include "tax_dossiers/dossier_file.h"

namespace sokara::tax_dossiers {
namespace {

namespace fs = std::filesystem;

// One row of the table: a path as the front end would send it, and the reply and desktop call it
// must lead to.
struct RevealCase {
  std::string name;
  std::string path;    // "{data}" stands for the data folder
  std::string answer;  // the reply's error, or "opened"
  std::string call;    // what the desktop was asked, "{data}" as above; empty: nothing
};

class Reveal : public ::testing::TestWithParam<RevealCase> {
 protected:
  void SetUp() override {
    // The temporary folder may itself be reached through a link. Resolving it first lets the
    // expected texts match the resolved paths that are handed to the desktop.
    data_ = fs::canonical(tmp_.path()) / "data";
    const auto company = data_ / kDossierFolder / "0101234567";
    fs::create_directories(company);
    ASSERT_OK(write_file_atomic(company / "a b.xml", "x"));
    ASSERT_OK(write_file_atomic(data_ / "sokara.db", "x"));
    // The link's own path lies in the company's folder and ends in .xml, but it leads to the
    // database. Comparing path texts alone would accept it, so this checks that links are followed
    // before the decision.
    fs::create_symlink(data_ / "sokara.db", company / "link.xml");
  }
  std::string with_data(std::string text) const {
    // Replaces the marker, six characters long, until none is left. The loop ends because the
    // folder's own path does not contain the marker.
    for (size_t at; (at = text.find("{data}")) != std::string::npos;) text.replace(at, 6, data_.string());
    return text;
  }

  testing::TempDir tmp_;
  fs::path data_;
};

TEST_P(Reveal, ShowsOnlyWhatLiesInTheDossierFolders) {
  // Records what the desktop would be asked to do, so no window opens during the test.
  RecordingFileRevealer desktop;
  const auto& c = GetParam();
  const std::string path = with_data(c.path);
  const auto reply = records::to_json(thue_dien_tu_mo_file(desktop, data_, path));
  if (c.answer == "opened") {
    EXPECT_EQ(reply["success"], true);
    // The reply repeats the path as given, with only the blanks around it trimmed. A path with
    // ".." keeps it here, while the desktop receives the resolved folder.
    EXPECT_EQ(reply["data"]["opened"], std::string(trim_unicode_space(path)));
  } else {
    EXPECT_EQ(reply["success"], false);
    EXPECT_EQ(reply["error"], with_data(c.answer));
  }
  // The whole list is compared, so an accepted path leads to exactly one call and a refused one to
  // none.
  EXPECT_EQ(desktop.calls(), c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{with_data(c.call)});
}

// "ho-so-thue-dien-tu/.." begins with the dossier folder but resolves to the data folder above it,
// so it is refused. The folder row also contains "..", but it resolves back inside and is opened.
// Refusals quote the path as it was sent, not as it was resolved.
INSTANTIATE_TEST_SUITE_P(
    Table, Reveal,
    ::testing::Values(RevealCase{"FileIsSelected", " {data}/ho-so-thue-dien-tu/0101234567/a b.xml\n", "opened",
                                 "show {data}/ho-so-thue-dien-tu/0101234567/a b.xml"},
                      RevealCase{"FolderIsOpened", "{data}/ho-so-thue-dien-tu/0101234567/../0101234567", "opened",
                                 "open {data}/ho-so-thue-dien-tu/0101234567"},
                      RevealCase{"BlankPath", " \t ", kNoPath, ""},
                      RevealCase{"MissingFile", "{data}/ho-so-thue-dien-tu/none.xml",
                                 "Không tìm thấy: {data}/ho-so-thue-dien-tu/none.xml", ""},
                      RevealCase{"FileOutside", "{data}/sokara.db", std::string(kOutsideDossiers) + "{data}/sokara.db",
                                 ""},
                      RevealCase{"DotDotOutside", "{data}/ho-so-thue-dien-tu/..",
                                 std::string(kOutsideDossiers) + "{data}/ho-so-thue-dien-tu/..", ""},
                      RevealCase{"LinkToOutside", "{data}/ho-so-thue-dien-tu/0101234567/link.xml",
                                 std::string(kOutsideDossiers) + "{data}/ho-so-thue-dien-tu/0101234567/link.xml", ""}),
    [](const ::testing::TestParamInfo<RevealCase>& info) { return info.param.name; });

TEST(RevealUri, EverythingButUnreservedBytesIsEncoded) {
  // Encoding works on UTF-8 bytes, so "ờ" becomes the three groups %E1%BB%9D. The slashes between
  // folders stay as they are, while the blank, the quote and the comma are encoded.
  EXPECT_EQ(file_uri("/d/Tờ khai',x.xml"), "file:///d/T%E1%BB%9D%20khai%27%2Cx.xml");
}

}  // namespace
}  // namespace sokara::tax_dossiers
