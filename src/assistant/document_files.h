// Files of the user's documents as the assistant reads and stores them: only regular files are accepted (a FIFO or
// a device would block a thread for ever), each is opened once and read from that one descriptor, and names are
// taken apart by the workspace's rules.
#pragma once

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

// A regular file opened for reading; closed when destroyed.
class RegularFile {
 public:
  // Opens `path` (following links) without waiting on a FIFO or a device, and keeps it only when it is a regular
  // file. The error is the system's text, or kNotRegularFileText and the path.
  static Result<RegularFile> open(const std::filesystem::path& path);
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&&) = delete;
  ~RegularFile();

  std::uintmax_t size() const { return size_; }
  // Where the opened file really is (its links resolved when it was opened); empty when the system cannot say.
  std::filesystem::path real_path() const;
  // The rest of the file, refused with `too_large` when it holds more than `max_bytes`.
  Result<std::string> read_all(std::uintmax_t max_bytes, const std::string& too_large);
  // Passes the rest of the file to `sink` piece by piece; the error is the system's text.
  Status read_pieces(const std::function<void(std::string_view)>& sink);
  // Copies the rest of the file to a new file `destination` (written beside it under a temporary name, then given
  // its name; an existing file is kept and is an error).
  Status copy_to(const std::filesystem::path& destination);

 private:
  friend Status check_import_source(const RegularFile&, const std::filesystem::path&, const std::filesystem::path&);
  RegularFile(int fd, std::uintmax_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::uintmax_t size_ = 0;
};

// Whether the opened `file` may be taken into the document workspace, judged on where it really is: never a file
// the back end keeps private in `data_dir` (the app key, the database, the book backups, the portal sessions),
// never one of the kernel's own (below /proc, /sys or /dev), which hold the process's environment and secrets. The
// error names the path the user gave, of kind InvalidInput.
Status check_import_source(const RegularFile& file, const std::filesystem::path& given,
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
