// Showing a saved dossier file to the user: only a file or folder that lies inside the data folder's dossier folders
// is shown, a file by asking the desktop's file manager to select it (or else by opening its folder), a folder by
// opening it. A file is never opened or run itself.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "records/fields.h"
#include "tax_dossiers/records.h"

namespace sokara::tax_dossiers {

inline constexpr const char* kNoPath = "Chưa có đường dẫn file";
inline constexpr const char* kNotFound = "Không tìm thấy: ";
inline constexpr const char* kOutsideDossiers = "Chỉ mở được file trong thư mục hồ sơ thuế điện tử: ";

// The desktop's ways of showing a path; both return once the request is handed over.
class FileRevealer {
 public:
  virtual ~FileRevealer() = default;
  // Shows the folder of `file` with the file selected.
  virtual Status show_file(const std::filesystem::path& file) = 0;
  // Opens `folder` in the file manager.
  virtual Status open_folder(const std::filesystem::path& folder) = 0;
};

// The freedesktop file manager's ShowItems over the session bus (gdbus, within a time limit), and xdg-open of the
// folder when that is not answered (left to run on by itself); both started from an argument vector, never through
// a shell. `search_path` is where the two programs are looked up (none: PATH); tests put stand-ins there.
class DesktopFileRevealer : public FileRevealer {
 public:
  explicit DesktopFileRevealer(std::optional<std::string> search_path = std::nullopt)
      : search_path_(std::move(search_path)) {}
  Status show_file(const std::filesystem::path& file) override;
  Status open_folder(const std::filesystem::path& folder) override;

 private:
  std::optional<std::string> search_path_;
};

// Records what it was asked to show, in order, as "show <path>" or "open <path>"; shows nothing.
class RecordingFileRevealer : public FileRevealer {
 public:
  Status show_file(const std::filesystem::path& file) override;
  Status open_folder(const std::filesystem::path& folder) override;
  std::vector<std::string> calls() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> calls_;
};

// A file URI of an absolute path with every byte but letters, digits, "-", ".", "_", "~" and "/" percent-encoded.
std::string file_uri(const std::filesystem::path& path);

// The body of `thue_dien_tu_mo_file`: `path` trimmed, found, resolved (links followed) and admitted only inside
// `data_dir`'s dossier folder; answers {"opened": the trimmed path} or a failure text.
records::ApiReply<OpenedPath> thue_dien_tu_mo_file(FileRevealer& revealer, const std::filesystem::path& data_dir,
                                                   std::string_view path);

}  // namespace sokara::tax_dossiers
