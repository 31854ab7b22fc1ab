#include "workbook/zip_parts.h"

#include <dlfcn.h>
#include <unistd.h>
#include <xlsxwriter/third_party/zip.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "workbook/parallel_deflate.h"
#include "workbook/streamed_rows.h"

namespace sokara::workbook {

namespace {

// minizip's own functions, behind the ones defined below.
struct Minizip {
  decltype(&::zipOpenNewFileInZip4_64) open_entry = nullptr;
  decltype(&::zipWriteInFileInZip) write = nullptr;
  decltype(&::zipCloseFileInZip) close_entry = nullptr;
  decltype(&::zipCloseFileInZipRaw64) close_raw_entry = nullptr;

  bool complete() const { return open_entry && write && close_entry && close_raw_entry; }
};

template <class F>
F next_definition(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

const Minizip& minizip() {
  static const Minizip found{
      next_definition<decltype(&::zipOpenNewFileInZip4_64)>("zipOpenNewFileInZip4_64"),
      next_definition<decltype(&::zipWriteInFileInZip)>("zipWriteInFileInZip"),
      next_definition<decltype(&::zipCloseFileInZip)>("zipCloseFileInZip"),
      next_definition<decltype(&::zipCloseFileInZipRaw64)>("zipCloseFileInZipRaw64"),
  };
  return found;
}

// The entries being deflated here, by archive: an archive has at most one entry open, and archives saved at the same
// time on different threads each have their own. A failed entry stays as an empty slot until it is closed or its
// archive opens another.
class OpenEntries {
 public:
  void start(zipFile file, std::unique_ptr<ParallelDeflate> entry) {
    std::lock_guard lock(mu_);
    entries_[file] = Entry{std::move(entry), std::this_thread::get_id()};
  }
  // The entry of `file`, or nullptr when its entry is not deflated here (`known` false) or failed (`known` true).
  ParallelDeflate* find(zipFile file, bool& known) {
    std::lock_guard lock(mu_);
    auto it = entries_.find(file);
    known = it != entries_.end();
    return known ? it->second.deflate.get() : nullptr;
  }
  // Ends the entry of `file` early: its threads stop now.
  void fail(zipFile file) {
    std::unique_ptr<ParallelDeflate> ended;
    std::lock_guard lock(mu_);
    auto it = entries_.find(file);
    if (it != entries_.end()) ended = std::move(it->second.deflate);
  }
  // Takes the entry of `file` out; `known` as find().
  std::unique_ptr<ParallelDeflate> take(zipFile file, bool& known) {
    std::lock_guard lock(mu_);
    auto it = entries_.find(file);
    known = it != entries_.end();
    if (!known) return nullptr;
    std::unique_ptr<ParallelDeflate> entry = std::move(it->second.deflate);
    entries_.erase(it);
    return entry;
  }
  void forget(zipFile file) {
    std::unique_ptr<ParallelDeflate> ended;
    std::lock_guard lock(mu_);
    auto it = entries_.find(file);
    if (it == entries_.end()) return;
    ended = std::move(it->second.deflate);
    entries_.erase(it);
  }
  // Drops the entries opened on this thread.
  void forget_this_thread() {
    std::vector<std::unique_ptr<ParallelDeflate>> ended;
    std::lock_guard lock(mu_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.owner != std::this_thread::get_id()) {
        ++it;
        continue;
      }
      ended.push_back(std::move(it->second.deflate));
      it = entries_.erase(it);
    }
  }

 private:
  struct Entry {
    std::unique_ptr<ParallelDeflate> deflate;
    std::thread::id owner;
  };
  std::mutex mu_;
  std::unordered_map<zipFile, Entry> entries_;
};

OpenEntries& open_entries() {
  static OpenEntries entries;
  return entries;
}

// Hands compressed bytes to minizip, which stores them as they are in the raw entry.
bool store(zipFile file, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t step = std::min<std::size_t>(bytes.size(), UINT_MAX);
    if (minizip().write(file, bytes.data(), static_cast<unsigned>(step)) != ZIP_OK) return false;
    bytes.remove_prefix(step);
  }
  return true;
}

// The parts that take compressed rows in this thread's save, and the one of them being written.
struct Splice {
  std::vector<SplicedPart> parts;
  zipFile file = nullptr;  // the archive whose open entry is spliced
  const CompressedRows* rows = nullptr;
  int level = kWorkbookPartLevel;
  std::string held;  // the writer's XML of the part
  bool failed = false;
};
thread_local Splice splice;

// The writer's XML of a part without rows is small; anything larger is not one of its parts.
constexpr std::size_t kMaxHeldBytes = std::size_t{64} << 20;

// Deflates `xml` into the open raw entry, ending it with the final block or a sync flush.
bool deflate_into(zipFile file, std::string_view xml, int level, bool final_block, std::uint32_t& crc,
                  std::uint64_t& size) {
  ParallelDeflate deflate(DeflateSettings{.level = level, .final_block = final_block},
                          [file](std::string_view bytes) { return store(file, bytes); });
  if (!deflate.write(xml.data(), xml.size()) || !deflate.finish()) return false;
  crc = deflate.crc();
  size = deflate.input_bytes();
  return true;
}

// Copies the compressed rows into the open raw entry as they are.
bool copy_rows(zipFile file, const CompressedRows& rows) {
  std::string buffer(std::size_t{1} << 20, '\0');
  std::uint64_t at = 0;
  while (at < rows.compressed_bytes) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), rows.compressed_bytes - at));
    const ssize_t n = ::pread(rows.fd, buffer.data(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (!store(file, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return false;
    at += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Writes the spliced entry: the writer's XML up to "<sheetData>", the rows, the rest.
int close_spliced(zipFile file, const Minizip& real) {
  std::string held = std::move(splice.held);
  const CompressedRows& rows = *splice.rows;
  const int level = splice.level;
  const bool failed = splice.failed;
  splice.file = nullptr;
  splice.rows = nullptr;
  splice.held = std::string();
  splice.failed = false;
  constexpr std::string_view kEmptyData = "<sheetData></sheetData>";
  const std::size_t at = held.find(kEmptyData);
  const std::size_t cut = at == std::string::npos ? 0 : at + std::string_view("<sheetData>").size();
  std::uint32_t head_crc = 0, tail_crc = 0;
  std::uint64_t head_size = 0, tail_size = 0;
  const bool written = !failed && (at != std::string::npos || rows.input_bytes == 0) &&
                       deflate_into(file, std::string_view(held).substr(0, cut), level, false, head_crc, head_size) &&
                       copy_rows(file, rows) &&
                       deflate_into(file, std::string_view(held).substr(cut), level, true, tail_crc, tail_size);
  if (!written) {
    real.close_raw_entry(file, 0, 0);
    return ZIP_INTERNALERROR;
  }
  uLong crc = crc32_combine(head_crc, rows.crc, static_cast<z_off_t>(rows.input_bytes));
  crc = crc32_combine(crc, tail_crc, static_cast<z_off_t>(tail_size));
  return real.close_raw_entry(file, head_size + rows.input_bytes + tail_size, crc);
}

}  // namespace

SplicedParts::SplicedParts(std::vector<SplicedPart> parts) {
  splice = Splice{};
  splice.parts = std::move(parts);
}

SplicedParts::~SplicedParts() { splice = Splice{}; }

bool zip_parts_in_parallel() {
  static const bool bound =
      dlsym(RTLD_DEFAULT, "zipOpenNewFileInZip4_64") == reinterpret_cast<void*>(&::zipOpenNewFileInZip4_64) &&
      dlsym(RTLD_DEFAULT, "zipWriteInFileInZip") == reinterpret_cast<void*>(&::zipWriteInFileInZip) &&
      dlsym(RTLD_DEFAULT, "zipCloseFileInZip") == reinterpret_cast<void*>(&::zipCloseFileInZip) && minizip().complete();
  return bound;
}

void zip_parts_forget_this_thread() { open_entries().forget_this_thread(); }

}  // namespace sokara::workbook

namespace wb = sokara::workbook;

extern "C" {

// A deflated entry without a password becomes a raw entry of minizip's, deflated here; any other entry is minizip's
// alone.
int zipOpenNewFileInZip4_64(zipFile file, const char* filename, const zip_fileinfo* zipfi, const void* extrafield_local,
                            uInt size_extrafield_local, const void* extrafield_global, uInt size_extrafield_global,
                            const char* comment, int method, int level, int raw, int windowBits, int memLevel,
                            int strategy, const char* password, uLong crcForCrypting, uLong versionMadeBy,
                            uLong flagBase, int zip64) {
  const wb::Minizip& real = wb::minizip();
  if (!real.complete()) return ZIP_INTERNALERROR;
  wb::open_entries().forget(file);
  if (file == wb::splice.file) wb::splice.file = nullptr;  // an entry left open by a writer that failed
  const bool here = method == Z_DEFLATED && raw == 0 && password == nullptr && windowBits == -MAX_WBITS &&
                    strategy == Z_DEFAULT_STRATEGY;
  const int opened = real.open_entry(
      file, filename, zipfi, extrafield_local, size_extrafield_local, extrafield_global, size_extrafield_global,
      comment, method, here && level == Z_DEFAULT_COMPRESSION ? wb::kWorkbookPartLevel : level, here ? 1 : raw,
      windowBits, memLevel, strategy, password, crcForCrypting, versionMadeBy, flagBase, zip64);
  if (opened != ZIP_OK || !here) return opened;
  const int deflate_level = level == Z_DEFAULT_COMPRESSION ? wb::kWorkbookPartLevel : level;
  for (const wb::SplicedPart& part : wb::splice.parts) {
    if (filename == nullptr || part.name != filename) continue;
    wb::splice.file = file;
    wb::splice.rows = part.rows;
    wb::splice.level = deflate_level;
    wb::splice.held.clear();
    wb::splice.failed = false;
    return ZIP_OK;
  }
  try {
    wb::open_entries().start(
        file, std::make_unique<wb::ParallelDeflate>(wb::DeflateSettings{.level = deflate_level},
                                                    [file](std::string_view bytes) { return wb::store(file, bytes); }));
  } catch (const std::bad_alloc&) {
    real.close_raw_entry(file, 0, 0);
    return ZIP_INTERNALERROR;
  }
  return ZIP_OK;
}

int zipWriteInFileInZip(zipFile file, const void* buf, unsigned len) {
  if (file != nullptr && file == wb::splice.file) {
    if (wb::splice.held.size() + len > wb::kMaxHeldBytes) wb::splice.failed = true;
    if (wb::splice.failed) return ZIP_INTERNALERROR;
    try {
      wb::splice.held.append(static_cast<const char*>(buf), len);
    } catch (const std::bad_alloc&) {
      wb::splice.failed = true;
      return ZIP_INTERNALERROR;
    }
    return ZIP_OK;
  }
  bool known = false;
  wb::ParallelDeflate* entry = wb::open_entries().find(file, known);
  if (!known) return wb::minizip().write ? wb::minizip().write(file, buf, len) : ZIP_INTERNALERROR;
  if (entry && entry->write(buf, len)) return ZIP_OK;
  wb::open_entries().fail(file);
  return ZIP_INTERNALERROR;
}

int zipCloseFileInZip(zipFile file) {
  if (file != nullptr && file == wb::splice.file) return wb::close_spliced(file, wb::minizip());
  bool known = false;
  std::unique_ptr<wb::ParallelDeflate> entry = wb::open_entries().take(file, known);
  const wb::Minizip& real = wb::minizip();
  if (!known) return real.close_entry ? real.close_entry(file) : ZIP_INTERNALERROR;
  const bool finished = entry && entry->finish();
  const ZPOS64_T size = finished ? entry->input_bytes() : 0;
  const uLong crc = finished ? entry->crc() : 0;
  entry.reset();  // its threads end here
  const int closed = real.close_raw_entry(file, size, crc);
  return finished ? closed : ZIP_INTERNALERROR;
}

}  // extern "C"
