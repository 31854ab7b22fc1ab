// Files of the user's documents as the assistant reads and stores them: only regular files are accepted (a FIFO or
// a device would block a thread for ever), each is opened once and read from that one descriptor, and names are
// taken apart by the workspace's rules.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace sokara::assistant {

// The text of a path given for something that is not a regular file.
inline constexpr const char* kNotRegularFileText = "Không phải tệp thông thường: ";

// What is known of a file before it is opened for reading, found through an O_PATH descriptor: that reads nothing,
// never waits on a FIFO or a device, and its closing leaves every lock on the file alone (closing any other
// descriptor of the database would end the store's own locks on it).
struct FileFacts {
  struct stat st {};
  long fs_type = 0;                 // the file system's magic number (statfs); 0 when unknown
  std::filesystem::path real_path;  // where it really is, its links resolved; empty when the system cannot say
};

// A regular file opened for reading; closed when destroyed.
class RegularFile {
 public:
  // Asked before a file is opened for reading: an error refuses it, and the file is then never opened.
  using Judge = std::function<Status(const FileFacts&)>;

  // Opens `path` (following links), only when it is a regular file and `judge` (when given) admits it; the file
  // judged is the file read, whatever happens to the path meanwhile. The error is the system's text (kind Failed),
  // kNotRegularFileText and the path, or the judge's (both of kind InvalidInput).
  static Result<RegularFile> open(const std::filesystem::path& path, const Judge& judge = {});
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&&) = delete;
  ~RegularFile();

  std::uintmax_t size() const { return size_; }
  // The rest of the file, refused with `too_large` when it holds more than `max_bytes`.
  Result<std::string> read_all(std::uintmax_t max_bytes, const std::string& too_large);
  // Passes the rest of the file to `sink` piece by piece; the error is the system's text.
  Status read_pieces(const std::function<void(std::string_view)>& sink);
  // Copies the rest of the file to a new file `destination` of mode 0600 (written beside it under a temporary
  // name, then given its name; an existing file is kept and is an error).
  Status copy_to(const std::filesystem::path& destination);

 private:
  RegularFile(int fd, std::uintmax_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::uintmax_t size_ = 0;
};

// Whether the file `facts` describe may be taken into the document workspace: never one of the back end's private
// files in `data_dir` (the app key, the database and its journal files, the book backups, the portal sessions),
// under any name (a copy of the path, a symbolic link, a hard link: judged by device and inode), nor the document
// assistant's own stores, nor any file of several names (app_config::judge_for_reading); never one of the kernel's
// own (below /proc, /sys or /dev), which hold the process's environment and secrets. The error names the path the
// user gave, of kind InvalidInput.
Status check_import_source(const FileFacts& facts, const std::filesystem::path& given,
                           const std::filesystem::path& data_dir);

// Whether `path` names a regular file, through links; false when it cannot be looked at.
bool is_regular_file_at(const std::filesystem::path& path);

// The file name's extension: the part after its last dot, lower-cased (ASCII), when the name has a dot that is not
// its first character and is not ".."; none otherwise, and none when it is not valid UTF-8.
std::optional<std::string> file_extension(const std::filesystem::path& path);

// The file name up to its last dot (the whole name when it has no extension by the rule above); empty when the name
// is not valid UTF-8.
std::string file_stem_text(const std::filesystem::path& path);

// The file name with its extension; empty when there is none or it is not valid UTF-8.
std::string file_name_text(const std::filesystem::path& path);

// The MIME type of a lower-case extension, for the types the assistant sends: none for any other.
std::optional<std::string> mime_type_of(std::string_view extension);

// Whether a lower-case extension names an image read by OCR: jpeg, jpg, png, webp, tiff, tif, bmp.
bool is_image_ext(std::string_view extension);

// Whether `path`, made absolute and normal, lies inside `folder` (made absolute and normal the same way).
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

// The SHA-256 of the regular file at `path`, read in pieces; that of no bytes when it cannot be read.
std::string file_sha256_hex(const std::filesystem::path& path);

}  // namespace sokara::assistant
