#include "assistant/document_files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <memory>
#include <span>
#include <system_error>

#include "app_config/asset_protocol.h"
#include "core/digest.h"
#include "core/fs.h"
#include "core/utf8.h"

namespace sokara::assistant {

namespace {

constexpr size_t kCopyBuffer = 1 << 16;

// One read of the descriptor, retried when a signal interrupts it; -1 with errno set on failure.
ssize_t read_some(int fd, char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

Status write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err::failed(errno_text(errno));
    data += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

// The file name as UTF-8 text, or none when it is not valid UTF-8.
std::optional<std::string> valid_name(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  if (!is_valid_utf8(name)) return std::nullopt;
  return name;
}

// Where the name's extension starts (just after its last dot), or npos when it has none by the workspace's rule.
size_t extension_start(const std::string& name) {
  if (name.empty() || name == "..") return std::string::npos;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::string::npos;
  return dot + 1;
}

}  // namespace

Result<RegularFile> RegularFile::open(const std::filesystem::path& path, const Judge& judge) {
  // Looked at first through a descriptor that reads nothing; only a file admitted is opened for reading, from it.
  const int looked = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (looked < 0) return Err::failed(errno_text(errno));
  const std::string looked_name = "/proc/self/fd/" + std::to_string(looked);
  const auto done = [looked](auto outcome) {
    ::close(looked);
    return outcome;
  };
  FileFacts facts;
  if (::fstat(looked, &facts.st) != 0) return done(Result<RegularFile>(Err::failed(errno_text(errno))));
  if (!S_ISREG(facts.st.st_mode)) {
    return done(Result<RegularFile>(Err::invalid_input(kNotRegularFileText + path.string())));
  }
  struct statfs fs_info {};
  if (::fstatfs(looked, &fs_info) == 0) facts.fs_type = static_cast<long>(fs_info.f_type);
  char buffer[PATH_MAX + 1];
  const ssize_t n = ::readlink(looked_name.c_str(), buffer, PATH_MAX);
  if (n > 0) facts.real_path = std::string(buffer, static_cast<size_t>(n));
  if (judge) {
    if (Status admitted = judge(facts); !admitted) return done(Result<RegularFile>(admitted.err()));
  }
  // The descriptor's own name opens the very file that was judged, even if the path now names another.
  const int fd = ::open(looked_name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return done(Result<RegularFile>(Err::failed(errno_text(errno))));
  ::close(looked);
  // A regular file never waits; reads go on as ordinary blocking reads.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return RegularFile(fd, static_cast<std::uintmax_t>(facts.st.st_size));
}

Status check_import_source(const FileFacts& facts, const std::filesystem::path& given,
                           const std::filesystem::path& data_dir) {
  // A file of the kernel's own file systems says so whatever its name.
  const bool kernel_fs =
      facts.fs_type == PROC_SUPER_MAGIC || facts.fs_type == SYSFS_MAGIC || facts.fs_type == DEVPTS_SUPER_MAGIC;
  const auto below = [&](const char* folder) { return app_config::path_below(folder, facts.real_path).has_value(); };
  if (facts.real_path.empty() || kernel_fs || below("/proc") || below("/sys") || below("/dev")) {
    return Err::invalid_input("Không nhập được " + given.string() + ": đây là file của hệ thống, không phải tài liệu");
  }
  // By identity, so that no other name of a private file (a hard link anywhere on its file system) passes, as the
  // page's file service judges it.
  switch (app_config::judge_for_reading(facts.st, app_config::own_file_identities(data_dir))) {
    case app_config::FileVerdict::OwnFile:
      return Err::invalid_input(
          "Không nhập được " + given.string() +
          ": đây là file riêng của ứng dụng (khóa, cơ sở dữ liệu, bản sao lưu hoặc phiên đăng nhập)");
    case app_config::FileVerdict::ManyNames:
      return Err::invalid_input("Không nhập được " + given.string() +
                                ": file có nhiều tên (liên kết cứng); hãy nhập một bản sao của nó");
    case app_config::FileVerdict::Folder:
    case app_config::FileVerdict::NotRegular:
      return Err::invalid_input(kNotRegularFileText + given.string());
    case app_config::FileVerdict::Readable:
      break;
  }
  return {};
}

RegularFile::RegularFile(RegularFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::string> RegularFile::read_all(std::uintmax_t max_bytes, const std::string& too_large) {
  if (size_ > max_bytes) return Err::invalid_input(too_large);
  std::string out;
  out.reserve(static_cast<size_t>(size_));
  char buffer[kCopyBuffer];
  for (;;) {
    const ssize_t n = read_some(fd_, buffer, sizeof buffer);
    if (n < 0) return Err::failed(errno_text(errno));
    if (n == 0) return out;
    // The file may have grown since it was opened: the limit holds for what is read.
    if (out.size() + static_cast<size_t>(n) > max_bytes) return Err::invalid_input(too_large);
    out.append(buffer, static_cast<size_t>(n));
  }
}

Status RegularFile::read_pieces(const std::function<void(std::string_view)>& sink) {
  char buffer[kCopyBuffer];
  for (;;) {
    const ssize_t n = read_some(fd_, buffer, sizeof buffer);
    if (n < 0) return Err::failed(errno_text(errno));
    if (n == 0) return {};
    sink(std::string_view(buffer, static_cast<size_t>(n)));
  }
}

Status RegularFile::copy_to(const std::filesystem::path& destination) {
  const std::filesystem::path temporary = temporary_path_beside(destination);
  const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) return Err::failed(errno_text(errno));
  auto fail = [&](std::string text) -> Status {
    ::close(out);
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return Err::failed(std::move(text));
  };
  Status written;
  auto read = read_pieces([&](std::string_view piece) {
    if (written) written = write_all(out, piece.data(), piece.size());
  });
  if (!read) return fail(read.error());
  if (!written) return fail(written.error());
  if (::close(out) != 0) {
    const int err = errno;
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return Err::failed(errno_text(err));
  }
  if (auto committed = commit_temporary_file(temporary, destination, false); !committed) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return committed;
  }
  return {};
}

bool is_regular_file_at(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> file_extension(const std::filesystem::path& path) {
  auto name = valid_name(path);
  if (!name) return std::nullopt;
  const size_t start = extension_start(*name);
  if (start == std::string::npos) return std::nullopt;
  std::string ext = name->substr(start);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

std::string file_stem_text(const std::filesystem::path& path) {
  auto name = valid_name(path);
  if (!name) return {};
  const size_t start = extension_start(*name);
  return start == std::string::npos ? *name : name->substr(0, start - 1);
}

std::string file_name_text(const std::filesystem::path& path) { return valid_name(path).value_or(std::string()); }

std::optional<std::string> mime_type_of(std::string_view extension) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {"pdf", "application/pdf"},
      {"txt", "text/plain"},
      {"csv", "text/plain"},
      {"md", "text/plain"},
      {"xml", "application/xml"},
      {"json", "application/json"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"tif", "image/tiff"},
      {"tiff", "image/tiff"},
      {"bmp", "image/bmp"},
      {"webp", "image/webp"},
  }};
  for (const auto& [ext, type] : kTypes) {
    if (ext == extension) return std::string(type);
  }
  return std::nullopt;
}

bool is_image_ext(std::string_view extension) {
  for (std::string_view image : {"jpeg", "jpg", "png", "webp", "tiff", "tif", "bmp"}) {
    if (image == extension) return true;
  }
  return false;
}

bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  std::error_code ec;
  const auto inner = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  if (ec) return false;
  const auto outer = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, ec), ec);
  if (ec) return false;
  auto [outer_end, inner_at] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  // An empty last component stands for a trailing "/" of the folder.
  return (outer_end == outer.end() || (std::next(outer_end) == outer.end() && outer_end->empty())) &&
         inner_at != inner.end();
}

std::string file_sha256_hex(const std::filesystem::path& path) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  if (auto file = RegularFile::open(path)) {
    // What could not be read is not hashed: a file unreadable from the start hashes as no bytes.
    (void)file->read_pieces([&](std::string_view piece) { EVP_DigestUpdate(ctx.get(), piece.data(), piece.size()); });
  }
  unsigned char digest[SHA256_DIGEST_LENGTH];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &length);
  return to_hex(std::span<const std::uint8_t>(digest, length));
}

}  // namespace sokara::assistant
