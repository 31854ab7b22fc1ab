// The paths the user gave this run through the desktop's own doors (a dialog's answer, files dropped on the window):
// a command that takes in or replaces a file at a path the page sends asks here first, so that the page, or a script
// in it, can never name a file the user did not choose. Shared by the shell and the commands, from any thread.
#pragma once

#include <filesystem>
#include <mutex>
#include <set>

namespace sokara {

class ChosenPaths {
 public:
  // Keeps an absolute path (a relative one is ignored: no door gives one).
  void add(const std::filesystem::path& chosen);
  // Whether `path` (absolute) is one of them. Both sides are compared with their folder's links resolved and their
  // file name as written, so another spelling of the same folder matches and a link put at the name stays a link.
  bool contains(const std::filesystem::path& path) const;

 private:
  mutable std::mutex mu_;
  std::set<std::filesystem::path> chosen_;
};

}  // namespace sokara
