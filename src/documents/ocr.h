// OCR of scanned PDF pages with two programs found on the search path: Poppler's pdftoppm renders the pages to PNG
// images in a private temporary folder, tesseract reads each image; and the readiness of those programs.
// Every call blocks while the programs run: callers run it on a blocking thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

#include "core/json.h"
#include "core/result.h"
#include "documents/document_extract.h"
#include "records/fields.h"

namespace sokara::documents {

// Pages recognised at most; pdftoppm renders no page after these.
inline constexpr std::size_t kMaxOcrPages = 40;

// Where the programs are found, where the run's folder goes, and how long each program may take.
struct OcrSettings {
  std::optional<std::string> search_path;                   // ':'-separated folders; none: this process's PATH
  std::filesystem::path temp_root;                          // empty: the system's temporary folder
  std::chrono::milliseconds probe_limit{10'000};            // "-v", "--version", "--list-langs"
  std::chrono::milliseconds render_limit_per_page{30'000};  // pdftoppm: this much per page it may render
  std::chrono::milliseconds page_limit{120'000};            // tesseract, for one page
};

inline constexpr const char* kOcrReadyHint = "OCR sẵn sàng (Tesseract + Poppler).";
inline constexpr const char* kOcrMissingHint =
    "PDF scan cần Poppler (pdftoppm) + Tesseract (vie+eng). PDF có text layer vẫn được đọc đầy đủ, hoàn toàn "
    "ngoại tuyến, bằng bộ đọc text layer tích hợp.";

// The name under which pdftoppm runs: "pdftoppm", else "pdftoppm.exe"; fails when neither starts.
Result<std::string> detect_pdftoppm(const OcrSettings& settings = {});

// {"hint", "ocr_ready", "pdftoppm", "tesseract"}: whether each program starts, both, and a hint for the user.
Json ocr_toolchain_status(const OcrSettings& settings = {});

// The same status as a record, keys in byte order (`rag_ocr_toolchain_status`).
struct OcrToolchainStatus {
  std::string hint{};
  bool ocr_ready = false;
  bool pdftoppm = false;
  bool tesseract = false;
  static constexpr const char* kRecordName = "OcrToolchainStatus";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    using S = OcrToolchainStatus;
    return std::make_tuple(field("hint", &S::hint), field("ocr_ready", &S::ocr_ready), field("pdftoppm", &S::pdftoppm),
                           field("tesseract", &S::tesseract));
  }
};

// The recognised pages of the PDF (at most the first kMaxOcrPages): parser "pdf-ocr", confidence 0.7,
// ocr_model "tesseract:" and the languages. Fails when a program is missing or fails, or no page gives text; the
// run's temporary folder ("sokara_ocr_" and a random UUID) is removed whatever happens.
Result<DocumentExtract> ocr_scanned_pdf(const std::filesystem::path& path, const OcrSettings& settings = {});

}  // namespace sokara::documents
