// Documents the tests make for themselves: ZIP archives (DOCX), small PDFs with a text layer or with page images,
// fake pdftoppm and tesseract programs. LibreOffice as maker and reader is support/libreoffice.h.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/libreoffice.h"

namespace sokara::testing {

struct ZipMember {
  enum class Method { Store, Deflate, Zstd };
  std::string name;
  std::string data;
  Method method = Method::Deflate;
};

// The bytes of a ZIP archive holding the members in order.
std::string make_zip(const std::vector<ZipMember>& members);

// A DOCX whose word/document.xml is `body` wrapped in the document and body elements.
std::string make_docx(const std::string& body, ZipMember::Method method = ZipMember::Method::Deflate);

// One line of text on a PDF page: position of its start in points from the top-left corner, Helvetica of `size`
// points, ASCII text.
struct PdfText {
  double x = 0, y = 0;
  double size = 10;
  std::string text;
};

// A PDF with a text layer: one page (US Letter) per entry, an empty entry is a blank page.
std::string make_text_pdf(const std::vector<std::vector<PdfText>>& pages);

// An 8-bit grey image.
struct GrayImage {
  int width = 0, height = 0;
  std::string pixels;  // width * height bytes, rows from the top
};

// A PDF whose pages are images only (a scan), each page as large as its image at `dpi`.
std::string make_image_pdf(const std::vector<GrayImage>& pages, double dpi);

// The pages of `pdf` rendered by the real pdftoppm at `dpi` in grey; empty when that fails.
std::vector<GrayImage> render_pdf_pages(const std::filesystem::path& pdf, int dpi, const std::filesystem::path& work);

// Fake OCR programs written into `bin`; each logs its arguments, one call per line, to `bin`/NAME.log.
struct FakeOcr {
  int pdftoppm_images = 1;             // PNG files the fake pdftoppm makes
  int pdftoppm_exit = 0;               // its exit code when rendering
  bool pdftoppm_exe_only = false;      // installed only as "pdftoppm.exe"
  std::string languages = "eng\nvie";  // what "tesseract --list-langs" lists after its title line
  std::vector<int> blank_pages;        // 1-based images for which tesseract writes only blanks
  int hang_on_page = 0;                // 1-based image on which tesseract sleeps for a minute
};
void install_fake_ocr(const std::filesystem::path& bin, const FakeOcr& fake);

// The lines the fake program NAME logged.
std::vector<std::string> fake_calls(const std::filesystem::path& bin, const std::string& name);

}  // namespace sokara::testing
