#include "documents/pdf_text_layer.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <poppler/cpp/poppler-version.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "documents/document_extract.h"
#include "documents/pdf_layout.h"

namespace sokara::documents {

namespace {

// A page with fewer non-white-space characters than this has no usable text layer of its own.
constexpr std::size_t kThinPage = 20;
// Resolution of the look for ink on a thin page, and the share of dark pixels that counts as something printed.
constexpr double kInkDpi = 24.0;
constexpr double kInkShare = 0.002;
constexpr unsigned char kDark = 160;

std::string utf8(const poppler::ustring& text) {
  const poppler::byte_array bytes = text.to_utf8();
  return std::string(bytes.begin(), bytes.end());
}

// Poppler reports damaged files on standard error by default; the reader's failure is reported by its result.
void quiet_poppler() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

// Whether a page shows something when rendered: a scan, a drawing, not a blank sheet.
bool has_ink(const poppler::page& page) {
  poppler::page_renderer renderer;
  if (!poppler::page_renderer::can_render()) return true;
  renderer.set_image_format(poppler::image::format_gray8);
  const poppler::image image = renderer.render_page(&page, kInkDpi, kInkDpi);
  if (!image.is_valid() || image.width() <= 0 || image.height() <= 0) return false;
  std::size_t dark = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const unsigned char*>(image.const_data()) + y * image.bytes_per_row();
    for (int x = 0; x < image.width(); ++x) dark += row[x] < kDark;
  }
  return static_cast<double>(dark) > kInkShare * image.width() * image.height();
}

}  // namespace

std::string pdf_text_layer_version() { return poppler::version_string(); }

Result<PdfTextLayer> read_pdf_text_layer(const std::filesystem::path& path) {
  quiet_poppler();
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path.string()));
  if (!doc) return Err::invalid_input("Không đọc được tệp PDF");
  if (doc->is_locked()) return Err::invalid_input("Tệp PDF được mã hóa");
  PdfTextLayer layer;
  const int pages = std::min(doc->pages(), kMaxPdfTextPages);
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    PdfPageText out;
    out.index = static_cast<std::size_t>(i);
    if (!page) {
      out.needs_ocr = true;
      layer.pages.push_back(std::move(out));
      continue;
    }
    std::vector<WordBox> words;
    for (const poppler::text_box& box : page->text_list()) {
      const poppler::rectf r = box.bbox();
      words.push_back({utf8(box.text()), r.left(), r.top(), r.right(), r.bottom()});
    }
    out.text = layout_page_text(std::move(words));
    out.needs_ocr = count_non_space(out.text) < kThinPage && has_ink(*page);
    layer.pages.push_back(std::move(out));
  }
  return layer;
}

}  // namespace sokara::documents
