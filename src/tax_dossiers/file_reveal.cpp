/*
 * Checks that a path lies in the dossier folder and then has a FileRevealer show it.
 * thue_dien_tu_mo_file resolves both the path and the folder before comparing them, and passes the
 * resolved path on, so a link is judged by where it leads. The desktop revealer first asks the
 * file manager over the session bus and waits for the answer; if that fails, it starts xdg-open on
 * the parent folder and leaves it running.
 */
#include "tax_dossiers/file_reveal.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "core/child_process.h"
#include "core/utf8.h"
#include "tax_dossiers/dossier_file.h"

namespace sokara::tax_dossiers {

namespace {

// Longer than the 5 seconds given to gdbus as its own timeout, so gdbus normally gets to report a
// late answer itself before it is stopped from here.
constexpr auto kDesktopCallLimit = std::chrono::seconds(10);

// Runs gdbus to its end; fails with what it printed when it cannot start or does not succeed.
Status run_gdbus(const std::optional<std::string>& search_path, std::vector<std::string> argv) {
  ChildLaunch launch;
  launch.argv = std::move(argv);
  launch.search_path = search_path;
  auto run = run_child(launch, kDesktopCallLimit, 4096);
  if (!run) return run.err();
  if (run->succeeded()) return Status::Ok();
  // A run that was cut off is described by a fixed text; otherwise the reason is what gdbus wrote
  // to standard error.
  std::string why = run->timed_out ? std::string("quá thời gian") : std::string(trim_unicode_space(run->err));
  return Err::failed(fmt::format("gdbus không thành công: {}", clip_utf8(why)));
}

// Compares whole path components, not characters: with root /d/a, the path /d/a/x is inside and
// /d/ab is not. The root itself counts as inside. Both paths must be canonical, since a ".."
// component would be compared as an ordinary name.
bool inside(const std::filesystem::path& root, const std::filesystem::path& path) {
  auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return r == root.end();
}

}  // namespace

std::string file_uri(const std::filesystem::path& path) {
  std::string out = "file://";
  // Goes byte by byte, so a character of several bytes gives several escapes: "é" in UTF-8 becomes
  // %C3%A9, and a space %20. The unsigned type keeps bytes above 0x7F from being formatted as
  // negative numbers.
  for (unsigned char c : path.string()) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

Status DesktopFileRevealer::show_file(const std::filesystem::path& file) {
  // The URI holds no quote or backslash, so it can stand inside the GVariant text literal as it is.
  auto shown =
      run_gdbus(search_path_, {"gdbus", "call", "--session", "--timeout", "5", "--dest", "org.freedesktop.FileManager1",
                               "--object-path", "/org/freedesktop/FileManager1", "--method",
                               "org.freedesktop.FileManager1.ShowItems", "['" + file_uri(file) + "']", "''"});
  if (shown) return shown;
  // The fallback opens the folder without selecting the file, and its outcome replaces the gdbus
  // error.
  return open_folder(file.parent_path());
}

Status DesktopFileRevealer::open_folder(const std::filesystem::path& folder) {
  // xdg-open may stay for as long as the file manager it started: it is neither awaited nor killed.
  ChildLaunch launch;
  launch.argv = {"xdg-open", folder.string()};
  launch.search_path = search_path_;
  launch.stdout_mode = ChildStream::Null;
  launch.stderr_mode = ChildStream::Inherit;
  auto child = ChildProcess::start(launch);
  if (!child) return child.err();
  child->release();
  return Status::Ok();
}

Status RecordingFileRevealer::show_file(const std::filesystem::path& file) {
  std::lock_guard lock(mu_);
  calls_.push_back("show " + file.string());
  return Status::Ok();
}

Status RecordingFileRevealer::open_folder(const std::filesystem::path& folder) {
  std::lock_guard lock(mu_);
  calls_.push_back("open " + folder.string());
  return Status::Ok();
}

std::vector<std::string> RecordingFileRevealer::calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

records::ApiReply<OpenedPath> thue_dien_tu_mo_file(FileRevealer& revealer, const std::filesystem::path& data_dir,
                                                   std::string_view path) {
  const std::string trimmed(trim_unicode_space(path));
  if (trimmed.empty()) return records::ApiReply<OpenedPath>::failure(Err::invalid_input(kNoPath));
  std::error_code ec;
  const auto status = std::filesystem::status(trimmed, ec);
  if (ec || !std::filesystem::exists(status))
    return records::ApiReply<OpenedPath>::failure(Err::not_found(kNotFound + trimmed));

  const auto target = std::filesystem::canonical(trimmed, ec);
  if (ec) return records::ApiReply<OpenedPath>::failure(Err::not_found(kNotFound + trimmed));
  const auto root = std::filesystem::canonical(data_dir / kDossierFolder, ec);
  // The root cannot be resolved while no dossier folder exists, and then every path is refused. An
  // empty `data_dir` is refused too, because the root would otherwise be looked up relative to the
  // working directory.
  if (ec || data_dir.empty() || !inside(root, target)) {
    return records::ApiReply<OpenedPath>::failure(Err::invalid_input(kOutsideDossiers + trimmed));
  }

  // Stays the answer for whatever is neither a regular file nor a folder, such as a socket or a
  // device. `status` followed links, so the type tested below is that of the link's target.
  Status shown = Err::invalid_input(kOutsideDossiers + trimmed);
  if (std::filesystem::is_regular_file(status)) {
    shown = revealer.show_file(target);
  } else if (std::filesystem::is_directory(status)) {
    shown = revealer.open_folder(target);
  }
  if (!shown) return records::ApiReply<OpenedPath>::failure(shown.err());
  return records::api_ok_record(OpenedPath{.opened = trimmed});
}

}  // namespace sokara::tax_dossiers
