// The tax-portal sidecar as a child process: where its script is found, how `node` is started on it, and the line
// exchange over its pipes. Every read waits at most the inactivity limit; a child that stays silent that long, sends
// a line beyond the size limit or bytes that are not UTF-8 is killed on the spot, and every child is killed and
// reaped when its SidecarChild ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/child_process.h"
#include "core/result.h"
#include "core/stop_flag.h"

namespace sokara::tax_portal {

// Where the sidecar's script lives below the resource folder, and the one argument `node` is given.
inline constexpr const char* kSidecarFolder = "gdt-sidecar";
inline constexpr const char* kSidecarScript = "dist/index.js";
// The development layout's script, relative to the current folder; used only behind the developer switch.
inline constexpr const char* kDevSidecarScript = "sidecar/dist/index.js";
// The variable that turns the developer switch on ("1"), and the variable the sidecar receives the data folder in.
inline constexpr const char* kDevSidecarVariable = "SOKARA_DEV_SIDECAR";
inline constexpr const char* kAppDirVariable = "SOKARA_APP_DIR";

// The longest line read from the sidecar (a dossier file travels whole as base64 in one line); the JSON reader's
// own bound.
inline constexpr std::size_t kMaxSidecarLineBytes = std::size_t{64} << 20;

// How the sidecar is found and started, and how long it may stay silent.
struct SidecarConfig {
  std::filesystem::path resource_dir;             // empty: no resource folder
  std::optional<std::filesystem::path> data_dir;  // passed to the sidecar as SOKARA_APP_DIR when set
  // The developer switch: allows "sidecar/dist/index.js" under the current folder when the installed script is
  // missing. Off in every normal run, since that script would be whatever the current folder happens to hold.
  bool allow_dev_script = false;
  std::string node_program = "node";           // a bare name is looked up on PATH
  std::vector<std::string> extra_environment;  // "NAME=value" entries added for the child (tests, stand-in)
  // The longest a flow waits for the next line before the child is killed and the flow fails.
  std::chrono::milliseconds inactivity_limit{std::chrono::minutes(3)};
  // Raised when the flow's caller went away, the user stopped it or the program is closing: a read waiting for a
  // line then kills the child and fails at once with the flag's reason (ErrorKind::Cancelled). None: reads wait on.
  std::shared_ptr<StopFlag> stop;
};

// The configuration of a normal run: the resource and data folders, the developer switch from the environment.
SidecarConfig sidecar_config(const std::filesystem::path& resource_dir,
                             const std::optional<std::filesystem::path>& data_dir);

// A sidecar ready to start: program, its one argument, the folder it runs in and the variables it gets besides
// this process's environment.
struct SidecarCommand {
  std::string program;
  std::vector<std::string> args;
  std::filesystem::path working_dir;
  std::vector<std::string> environment_additions;
};

// Finds the script (the resource folder's gdt-sidecar/dist/index.js, or behind the developer switch the development
// script) and builds the command; starts nothing. Fails with the not-found and path texts of the sidecar.
Result<SidecarCommand> build_sidecar_command(const SidecarConfig& config);

// What a flow's start failure begins with, before the system's reason; the one-shot request words it shorter.
inline constexpr const char* kSidecarStartFailure = "Không thể khởi chạy GDT sidecar (Node.js): ";
inline constexpr const char* kOneShotStartFailure = "Không thể khởi chạy sidecar: ";

// One running sidecar with its two pipes: standard input written by us, standard output read line by line,
// standard error inherited. Killed (with what it started) and reaped when this object ends.
class SidecarChild {
 public:
  // Builds the command and starts it with its standard input and output piped. Fails with the locating text of
  // build_sidecar_command, or with `start_failure` followed by the system's reason when the child cannot start.
  static Result<SidecarChild> start(const SidecarConfig& config, std::string_view start_failure = kSidecarStartFailure);

  SidecarChild(SidecarChild&&) noexcept = default;
  SidecarChild& operator=(SidecarChild&&) noexcept = default;

  // Writes `line` and a line break. The error is the system's text.
  Status write_line(std::string_view line);

  // The next line without its "\n" (and a "\r" just before it); none at the end of the output. A final line without
  // "\n" is still a line. Fails with the system's text on a read error; kills the child and fails when no byte came
  // for the inactivity limit, when a line grows beyond kMaxSidecarLineBytes or is not valid UTF-8, and when the
  // configuration's stop flag is raised (with its reason).
  Result<std::optional<std::string>> read_line();

  // Whether the last failed read was the inactivity limit.
  bool timed_out() const { return timed_out_; }
  // Kills the child and reaps it; nothing when it has ended already.
  void terminate() { child_.kill(); }
  pid_t pid() const { return child_.pid(); }

 private:
  SidecarChild(ChildProcess child, std::chrono::milliseconds inactivity_limit, std::shared_ptr<StopFlag> stop)
      : child_(std::move(child)), inactivity_limit_(inactivity_limit), stop_(std::move(stop)) {}
  // Reads what the pipe holds into the buffer: false at the end of the output.
  Result<bool> fill();

  ChildProcess child_;
  std::chrono::milliseconds inactivity_limit_;
  std::shared_ptr<StopFlag> stop_;
  std::string buffer_;
  std::size_t scanned_ = 0;  // bytes of buffer_ already searched for a line break
  bool ended_ = false;
  bool timed_out_ = false;
};

}  // namespace sokara::tax_portal
