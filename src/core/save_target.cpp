/*
 * Judges where a file may be written before anything is written. check_save_target goes from the
 * path's text to its parent folder and then to whatever stands at the name itself, and the first
 * check that fails returns its refusal. make_save_folder shares the text and folder checks but
 * creates missing folders between them.
 */
#include "core/save_target.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>

#include "core/fs.h"

namespace sokara {

namespace fs = std::filesystem;

namespace {

Err refused(std::string text) { return Err::invalid_input(std::move(text)); }

// The checks every written path and folder share: something given, no NUL, absolute. Answers the normal form.
Result<fs::path> absolute_without_nul(std::string_view written, const char* nothing_chosen) {
  if (written.empty()) return refused(nothing_chosen);
  // Must come before any system call: c_str() ends at the first NUL, so the kernel would see a
  // shorter path than the one judged here.
  if (written.find('\0') != std::string_view::npos) {
    return refused("Đường dẫn lưu file chứa ký tự NUL, không dùng được");
  }
  const fs::path path(written);
  if (!path.is_absolute()) {
    return refused(fmt::format("Đường dẫn lưu file phải là đường dẫn đầy đủ, bắt đầu từ thư mục gốc: {}", written));
  }
  return path.lexically_normal();
}

// stat follows links, so a link that leads to a folder passes; check_save_target uses lstat for
// the file name, where links are refused.
Status existing_folder(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT) return refused(fmt::format("Thư mục lưu file không tồn tại: {}", folder.string()));
    if (errno == ENOTDIR) return refused(fmt::format("Không phải thư mục: {}", folder.string()));
    return refused(fmt::format("Không mở được thư mục {}: {}", folder.string(), errno_text(errno)));
  }
  if (!S_ISDIR(st.st_mode)) return refused(fmt::format("Không phải thư mục: {}", folder.string()));
  return {};
}

// Whether the regular file at `path` (never through a link) begins with `signature`.
bool begins_with(const fs::path& path, std::string_view signature) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; fstat then confirms a
  // regular file on the descriptor actually opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string head(signature.size(), '\0');
  size_t got = 0;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // read may return fewer bytes than asked, so it repeats until the signature's length is
    // reached; a shorter file ends the loop and gives false.
    while (got < head.size()) {
      const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  return got == head.size() && head == signature;
}

}  // namespace

Result<SaveTarget> check_save_target(std::string_view written, const SaveRule& rule) {
  auto normal = absolute_without_nul(written, "Chưa chọn nơi lưu file");
  if (!normal) return normal.err();
  const fs::path& path = *normal;
  const std::string name = path.filename().string();
  // Normalizing leaves a trailing slash on "/a/b/" and "/a/b/.", so both have an empty file name
  // and stop here.
  if (name.empty() || name == "." || name == "..") {
    return refused(fmt::format("Đường dẫn lưu file phải kết thúc bằng tên file: {}", written));
  }
  // Counted in bytes, not letters: with a limit of 255, a name made of three-byte letters such as
  // "ế" holds 85.
  if (name.size() > NAME_MAX) {
    return refused(fmt::format("Tên file quá dài (tối đa {} byte), hãy đặt tên ngắn hơn: {}", NAME_MAX, name));
  }
  if (Status folder = existing_folder(path.parent_path()); !folder) return folder.err();

  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return SaveTarget{path, false};
    return refused(fmt::format("Không kiểm tra được {}: {}", path.string(), errno_text(errno)));
  }
  if (S_ISLNK(st.st_mode)) {
    return refused(fmt::format("Không ghi vào {}: đây là liên kết (symlink), không phải file thường", path.string()));
  }
  if (S_ISDIR(st.st_mode)) return refused(fmt::format("Không ghi vào {}: đây là một thư mục", path.string()));
  if (!S_ISREG(st.st_mode)) {
    return refused(
        fmt::format("Không ghi vào {}: đây không phải file thường (thiết bị, FIFO hoặc socket)", path.string()));
  }
  // Without a signature own_name has no effect, and an existing file then needs the dialog's
  // confirmation.
  const bool own_output = rule.own_name && !rule.replaceable_signature.empty();
  if (!own_output && (!rule.choices || !rule.choices->contains(path))) {
    return refused(fmt::format(
        "File {} đã có. Hãy chọn lại nơi lưu và xác nhận ghi đè trong hộp thoại, hoặc đặt tên khác.", path.string()));
  }
  if (!rule.replaceable_signature.empty() && !begins_with(path, rule.replaceable_signature)) {
    return refused(fmt::format("Không ghi đè {}: file đang có không phải loại file được xuất", path.string()));
  }
  return SaveTarget{path, true};
}

Result<fs::path> make_save_folder(std::string_view written) {
  auto normal = absolute_without_nul(written, "Chưa chọn thư mục lưu file");
  if (!normal) return normal.err();
  std::error_code ec;
  fs::create_directories(*normal, ec);
  // These two codes mean something is in the way; existing_folder below then words the refusal.
  if (ec && ec != std::errc::file_exists && ec != std::errc::not_a_directory) {
    return refused(fmt::format("Không tạo được thư mục {}: {}", normal->string(), errno_text(ec.value())));
  }
  if (Status folder = existing_folder(*normal); !folder) return folder.err();
  return *normal;
}

}  // namespace sokara
