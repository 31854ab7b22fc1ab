// OCR through fake pdftoppm and tesseract programs on a search path of the test's own: the arguments each program
// gets, the page cap, the language choice, the time limit per page and the removal of the run's folder.
#include "documents/ocr.h"

#include <gtest/gtest.h>

#include <chrono>

#include "documents/document_fixtures.h"
#include "documents/text_extraction.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::documents {
namespace {

using testing::FakeOcr;

// Each test gets a fresh fixture, so its fake programs, its PDF and its temp root sit in a folder
// of its own. A test first calls install(), then runs the code with the settings it returned, and
// can ask temp_root_empty() whether the run cleaned up.
class OcrTest : public ::testing::Test {
 protected:
  // The search path holds nothing but the fixture's bin folder, so programs installed on the
  // machine are not picked up. A second call in one test writes to the same folder and hands out
  // the same temp root.
  OcrSettings install(const FakeOcr& fake) {
    testing::install_fake_ocr(bin(), fake);
    OcrSettings s;
    s.search_path = bin().string();
    s.temp_root = dir_.path() / "tmp";
    return s;
  }
  std::filesystem::path bin() const { return dir_.path() / "bin"; }
  // Writes the file anew on each call but returns the same path, so a test may call it again just
  // to build an expected argument.
  std::filesystem::path pdf() {
    testing::put(dir_.path() / "scan.pdf", "%PDF-1.4 (the fake pdftoppm never reads it)");
    return dir_.path() / "scan.pdf";
  }
  // install() only names the temp root and does not create it, so a missing folder counts as
  // empty. The exists() test must come first, because is_empty() throws on a path that is not
  // there.
  bool temp_root_empty(const OcrSettings& s) const {
    return !std::filesystem::exists(s.temp_root) || std::filesystem::is_empty(s.temp_root);
  }
  testing::TempDir dir_;
};

TEST_F(OcrTest, RecognisesAtMostFortyPagesWithTheDocumentedArguments) {
  FakeOcr fake;
  fake.pdftoppm_images = 60;  // a pdftoppm that renders more than it was asked to
  fake.blank_pages = {2};
  const OcrSettings settings = install(fake);
  auto extract = ocr_scanned_pdf(pdf(), settings);
  ASSERT_OK(extract);

  EXPECT_EQ(extract->parser, "pdf-ocr");
  EXPECT_EQ(extract->parser_version, "1");
  EXPECT_EQ(extract->ocr_model, "tesseract:vie+eng");
  EXPECT_EQ(extract->confidence, 0.7);
  EXPECT_TRUE(extract->used_ocr);
  ASSERT_EQ(extract->pages.size(), 39u);  // 1 and 3 to 40: the blank second page leaves a gap
  EXPECT_EQ(extract->pages[0].page, 1u);
  EXPECT_EQ(extract->pages[1].page, 3u);
  EXPECT_EQ(extract->pages.back().page, 40u);
  EXPECT_EQ(extract->pages[0].text, "Văn bản nhận dạng của ảnh page-01, đủ dài để dùng được.");
  EXPECT_TRUE(
      extract->text.starts_with("<!-- page 1 -->\nVăn bản nhận dạng của ảnh page-01, đủ dài để dùng được.\n\n"
                                "<!-- page 3 -->\n"));

  const auto render = testing::fake_calls(bin(), "pdftoppm");
  ASSERT_EQ(render.size(), 2u);  // "-v" when detecting it, then the render
  // The run's folder name is not known in advance, so the call is checked by its start, up to the
  // folder's fixed prefix, and by its end.
  const std::string absolute_pdf = std::filesystem::absolute(pdf()).string();
  EXPECT_TRUE(render.back().starts_with("-png -r 200 -f 1 -l 40 " + absolute_pdf + " " + settings.temp_root.string() +
                                        "/sokara_ocr_"))
      << render.back();
  EXPECT_TRUE(render.back().ends_with("/page"));

  const auto recognise = testing::fake_calls(bin(), "tesseract");
  std::vector<std::string> page_calls;
  // A page call starts with the image path; calls that start with two dashes concern no page and
  // are dropped. 40 remain although 39 pages came out, since the blank page is read too.
  for (const std::string& call : recognise) {
    if (!call.starts_with("--")) page_calls.push_back(call);
  }
  ASSERT_EQ(page_calls.size(), 40u);
  // Without that image name find() gives npos, folder becomes the whole call and the comparisons
  // below fail. Images count from 1 and output names from 0, so page-40 goes with ocr_39.
  const std::string folder = page_calls[0].substr(0, page_calls[0].find("/page-01.png"));
  EXPECT_EQ(page_calls[0], folder + "/page-01.png " + folder + "/ocr_0 -l vie+eng --psm 6");
  EXPECT_EQ(page_calls[39], folder + "/page-40.png " + folder + "/ocr_39 -l vie+eng --psm 6");
  EXPECT_TRUE(temp_root_empty(settings));
}

TEST_F(OcrTest, UsesPdftoppmExeAndEnglishAlone) {
  FakeOcr fake;
  fake.pdftoppm_exe_only = true;
  // "vie" is missing, and "eng" must be found despite its capitals and the blanks around it.
  fake.languages = "osd\n  ENG  ";
  const OcrSettings settings = install(fake);
  EXPECT_EQ(detect_pdftoppm(settings).value(), "pdftoppm.exe");
  auto extract = ocr_scanned_pdf(pdf(), settings);
  ASSERT_OK(extract);
  EXPECT_EQ(extract->ocr_model, "tesseract:eng");
  EXPECT_TRUE(testing::fake_calls(bin(), "pdftoppm").back().starts_with("-png -r 200"));
  EXPECT_TRUE(testing::fake_calls(bin(), "tesseract").back().ends_with("-l eng --psm 6"));
}

// A failed render, pages that are all blank and a render without images must each give an error.
// The three runs share one temp root, so a folder left by an earlier one would also fail the later
// checks.
TEST_F(OcrTest, FailuresLeaveNoFolderBehind) {
  FakeOcr failing;
  failing.pdftoppm_exit = 1;
  OcrSettings settings = install(failing);
  EXPECT_FALSE(ocr_scanned_pdf(pdf(), settings).ok());
  EXPECT_TRUE(temp_root_empty(settings));

  FakeOcr all_blank;
  all_blank.pdftoppm_images = 2;
  all_blank.blank_pages = {1, 2};
  settings = install(all_blank);
  EXPECT_FALSE(ocr_scanned_pdf(pdf(), settings).ok());
  EXPECT_TRUE(temp_root_empty(settings));

  FakeOcr no_images;
  no_images.pdftoppm_images = 0;
  settings = install(no_images);
  EXPECT_FALSE(ocr_scanned_pdf(pdf(), settings).ok());
  EXPECT_TRUE(temp_root_empty(settings));
}

TEST_F(OcrTest, APageOverItsTimeLimitIsLeftOut) {
  FakeOcr fake;
  fake.pdftoppm_images = 2;
  fake.hang_on_page = 1;
  OcrSettings settings = install(fake);
  // Page 1 hangs and is cut off after 300 ms; page 2 must survive and keep its own number. The 20
  // seconds below are a loose bound that leaves room for slow machines.
  settings.page_limit = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  auto extract = ocr_scanned_pdf(pdf(), settings);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  ASSERT_OK(extract);
  ASSERT_EQ(extract->pages.size(), 1u);
  EXPECT_EQ(extract->pages[0].page, 2u);
  EXPECT_TRUE(temp_root_empty(settings));
}

TEST_F(OcrTest, ToolchainStatus) {
  OcrSettings nothing;
  // This folder is never created, so neither program can be found.
  nothing.search_path = (dir_.path() / "empty").string();
  // The whole text is compared, so key order and spacing count, and the hint must need no JSON
  // escaping.
  EXPECT_EQ(
      write_json(ocr_toolchain_status(nothing)),
      std::string(R"({"hint":")") + kOcrMissingHint + R"(","ocr_ready":false,"pdftoppm":false,"tesseract":false})");

  const OcrSettings both = install(FakeOcr{});
  EXPECT_EQ(write_json(ocr_toolchain_status(both)),
            std::string(R"({"hint":")") + kOcrReadyHint + R"(","ocr_ready":true,"pdftoppm":true,"tesseract":true})");

  // The same settings are used again, so the status has to be looked up anew on each call; one
  // program alone is not enough for ocr_ready.
  std::filesystem::remove(bin() / "pdftoppm");
  const Json only_tesseract = ocr_toolchain_status(both);
  EXPECT_EQ(only_tesseract["hint"], kOcrMissingHint);
  EXPECT_FALSE(only_tesseract["ocr_ready"].get<bool>());
  EXPECT_FALSE(only_tesseract["pdftoppm"].get<bool>());
  EXPECT_TRUE(only_tesseract["tesseract"].get<bool>());
}

TEST_F(OcrTest, PdfExtractionFallsBackToOcrOnlyWhenItReadsMore) {
  FakeOcr fake;
  fake.pdftoppm_images = 1;
  const OcrSettings settings = install(fake);
  const auto blank = dir_.path() / "blank.pdf";
  testing::put(blank, testing::make_text_pdf({{}}));
  auto scanned = extract_document_text(blank, "pdf", settings);
  ASSERT_OK(scanned);
  EXPECT_EQ(scanned->parser, "pdf-ocr");

  // OCR that reads too little: the thin text layer is kept.
  FakeOcr thin;
  thin.blank_pages = {1};
  const OcrSettings thin_settings = install(thin);
  const auto short_text = dir_.path() / "short.pdf";
  // The PDF has one short line of text while OCR finds page 1 blank, so the text layer wins, with
  // 0.35 instead of the 0.7 that OCR reports.
  testing::put(short_text, testing::make_text_pdf({{{72, 72, 10, "Only a line"}}}));
  auto kept = extract_document_text(short_text, "pdf", thin_settings);
  ASSERT_OK(kept);
  EXPECT_EQ(kept->parser, "pdf-textlayer");
  EXPECT_EQ(kept->confidence, 0.35);
}

}  // namespace
}  // namespace sokara::documents
