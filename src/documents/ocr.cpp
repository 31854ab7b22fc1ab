/*
 * Recognises the text of a scanned PDF by running outside programs through run_child and passing
 * their results on as files in a folder made for the run. ocr_scanned_pdf first probes that both
 * programs start, then renders the pages to images, sorts them into page order and has tesseract
 * read them one by one. A failed rendering ends the run, whereas a failed page is only logged and
 * skipped. Every launch goes through program(), which applies the search path and, for tesseract,
 * the limit on threads.
 */
#include "documents/ocr.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/child_process.h"
#include "core/fs.h"
#include "core/log.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "core/uuid.h"
#include "documents/document_file.h"

// The process environment of POSIX: "NAME=value" strings ended by a null pointer.
extern char** environ;

namespace sokara::documents {

namespace {

// The output limit given to run_child, 65,536 bytes. It serves the rendering and recognition runs
// as well, since their real results arrive in files.
constexpr std::size_t kProbeOutputBytes = 64 << 10;
constexpr std::size_t kRecognisedTextBytes = 8 << 20;

// This process's environment with tesseract's OpenMP held to one thread: its worker threads spin while they wait,
// so on a busy machine a page takes seconds instead of a fraction of one. Pages are recognised one at a time anyway.
std::vector<std::string> single_threaded_environment() {
  std::vector<std::string> env;
  // An OMP_THREAD_LIMIT already set is dropped first; with two entries of one name the program
  // could read the old value. The test on `e` itself covers an environment that is null.
  for (char** e = environ; e && *e; ++e) {
    if (!std::string_view(*e).starts_with("OMP_THREAD_LIMIT=")) env.emplace_back(*e);
  }
  env.emplace_back("OMP_THREAD_LIMIT=1");
  return env;
}

// `argv` must not be empty, and its first element is compared before the vector is moved away.
ChildLaunch program(const OcrSettings& settings, std::vector<std::string> argv) {
  ChildLaunch launch;
  if (argv.front() == "tesseract") launch.environment = single_threaded_environment();
  launch.argv = std::move(argv);
  launch.search_path = settings.search_path;
  return launch;
}

// Whether the program starts at all; how it ends does not matter.
bool starts(const OcrSettings& settings, std::vector<std::string> argv) {
  // A program stopped at the time limit counts as started too, because run_child reports a timeout
  // inside its result and not as an error.
  return run_child(program(settings, std::move(argv)), settings.probe_limit, kProbeOutputBytes).ok();
}

// The run's folder, removed with its contents when the run ends however it ends.
class RunFolder {
 public:
  // Takes charge of a folder that already exists; it does not create one.
  explicit RunFolder(std::filesystem::path path) : path_(std::move(path)) {}
  ~RunFolder() {
    std::error_code ec;
    // The error_code form is used because an exception leaving a destructor would end the process;
    // a folder that cannot be removed is left behind.
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the folder while the other object still uses it.
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// "vie+eng" when both are installed, else the one that is, else "eng".
std::string ocr_languages(const OcrSettings& settings) {
  // Compares whole trimmed lines of the listing, so "vie_vert" does not count as "vie". Should the
  // listing fail, both flags stay false and the answer is "eng".
  auto listing = run_child(program(settings, {"tesseract", "--list-langs"}), settings.probe_limit, kProbeOutputBytes);
  bool vie = false, eng = false;
  if (listing) {
    const std::string lowered = to_lower_full(listing->out);
    for (std::size_t from = 0; from < lowered.size();) {
      std::size_t lf = lowered.find('\n', from);
      // The last line may lack a line feed; it then ends with the text, and `from` moves past the
      // end and stops the loop.
      if (lf == std::string::npos) lf = lowered.size();
      const std::string_view line = trim_unicode_space(std::string_view(lowered).substr(from, lf - from));
      vie = vie || line == "vie";
      eng = eng || line == "eng";
      from = lf + 1;
    }
  }
  if (vie && eng) return "vie+eng";
  if (vie) return "vie";
  return "eng";
}

bool is_png(const std::filesystem::path& path) { return to_lower_full(path.extension().string()) == ".png"; }

}  // namespace

Result<std::string> detect_pdftoppm(const OcrSettings& settings) {
  for (const char* name : {"pdftoppm", "pdftoppm.exe"}) {
    if (starts(settings, {name, "-v"})) return std::string(name);
  }
  return Err::failed("Không tìm thấy pdftoppm");
}

// Blocks for up to three probes in turn, as detect_pdftoppm tries its second name when the first
// does not start.
Json ocr_toolchain_status(const OcrSettings& settings) {
  const bool tesseract = starts(settings, {"tesseract", "--version"});
  const bool pdftoppm = detect_pdftoppm(settings).ok();
  const bool ready = tesseract && pdftoppm;
  return Json{{"hint", ready ? kOcrReadyHint : kOcrMissingHint},
              {"ocr_ready", ready},
              {"pdftoppm", pdftoppm},
              {"tesseract", tesseract}};
}

// Both programs are probed before anything is created on disk. Once `folder` exists, each return
// removes the images and texts with it.
Result<DocumentExtract> ocr_scanned_pdf(const std::filesystem::path& path, const OcrSettings& settings) {
  if (!starts(settings, {"tesseract", "--version"})) return Err::failed("Không chạy được tesseract");
  auto pdftoppm = detect_pdftoppm(settings);
  if (!pdftoppm) return pdftoppm.err();

  std::error_code ec;
  const std::filesystem::path root =
      settings.temp_root.empty() ? std::filesystem::temp_directory_path(ec) : settings.temp_root;
  // Only the lookup of the system's folder can set `ec` here; with a temp_root given it is still
  // clear.
  if (ec) return Err::failed(errno_text(ec.value()));
  std::filesystem::create_directories(root, ec);
  if (ec) return Err::failed(errno_text(ec.value()));
  // Private to this user: the pages of a scanned document are the user's business.
  auto run_id = random_uuid();
  if (!run_id) return run_id.err();
  const std::filesystem::path folder_path = root / ("sokara_ocr_" + *run_id);
  // Unlike create_directories, mkdir fails if the path exists, so a folder made by someone else is
  // never taken over. RunFolder is built only after it succeeds and so removes nothing but this
  // run's own folder.
  if (::mkdir(folder_path.c_str(), 0700) != 0) return Err::failed(errno_text(errno));
  const RunFolder folder(folder_path);

  // An absolute path never reads as an option; only the pages that are recognised are rendered.
  const std::filesystem::path pdf = std::filesystem::absolute(path, ec);
  const std::string last_page = std::to_string(kMaxOcrPages);
  // Renders at 200 dpi to files whose names begin with "page". The time limit covers the whole
  // run: with the default settings 40 pages of 30 seconds, or 20 minutes, however few pages the
  // PDF has.
  auto render = run_child(program(settings, {*pdftoppm, "-png", "-r", "200", "-f", "1", "-l", last_page, pdf.string(),
                                             (folder.path() / "page").string()}),
                          settings.render_limit_per_page * static_cast<int>(kMaxOcrPages), kProbeOutputBytes);
  if (!render) return render.err();
  if (!render->succeeded()) {
    return Err::failed(render->timed_out ? "pdftoppm quá thời gian"
                                         : fmt::format("pdftoppm lỗi: {}", clip_utf8(render->err)));
  }

  std::vector<std::filesystem::path> images;
  // A folder that cannot be opened gives no entries and sets `ec`, which is tested after the loop.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path(), ec)) {
    if (is_png(entry.path())) images.push_back(entry.path());
  }
  if (ec) return Err::failed(errno_text(ec.value()));
  if (images.empty()) return Err::failed("pdftoppm không tạo ảnh nào");
  // A directory is listed in no fixed order. pdftoppm pads page numbers with zeros to one width,
  // so byte order is page order: "page-02" before "page-10".
  std::sort(images.begin(), images.end(), [](const auto& a, const auto& b) { return a.native() < b.native(); });

  const std::string languages = ocr_languages(settings);
  DocumentExtract extract;
  // Rendering starts at page 1, so the image at index `j` is page j + 1.
  for (std::size_t j = 0; j < images.size() && j < kMaxOcrPages; ++j) {
    const std::filesystem::path base = folder.path() / fmt::format("ocr_{}", j);
    // tesseract adds ".txt" to the output base by itself. "--psm 6" makes it read the page as one
    // uniform block of text.
    auto run =
        run_child(program(settings, {"tesseract", images[j].string(), base.string(), "-l", languages, "--psm", "6"}),
                  settings.page_limit, kProbeOutputBytes);
    // One bad page does not cost the others: if page 2 of 3 fails, pages 1 and 3 are kept under
    // their own numbers.
    if (!run || !run->succeeded()) {
      log_line("ocr", fmt::format("tesseract bỏ qua trang {}: {}", j + 1,
                                  !run             ? run.error()
                                  : run->timed_out ? "quá thời gian"
                                                   : clip_utf8(run->err, 200)));
      continue;
    }
    std::filesystem::path text_file = base;
    // Appends to the name, giving "ocr_0.txt", the file tesseract wrote for this base.
    text_file += ".txt";
    auto text = read_document_text(text_file, kRecognisedTextBytes);
    if (!text) continue;
    const std::string_view trimmed = trim_unicode_space(*text);
    // Blank pages are left out, so the numbers in `pages` can have gaps.
    if (!trimmed.empty()) extract.pages.push_back({static_cast<std::uint32_t>(j + 1), std::string(trimmed)});
  }

  extract.text = page_marker(extract.pages);
  if (!has_non_space(extract.text)) return Err::failed("OCR không nhận được chữ nào");
  extract.parser = "pdf-ocr";
  extract.parser_version = "1";
  // Names the languages really used, which depend on what is installed.
  extract.ocr_model = "tesseract:" + languages;
  // A fixed value, not one measured from the recognition.
  extract.confidence = 0.7;
  extract.used_ocr = true;
  return extract;
}

}  // namespace sokara::documents
