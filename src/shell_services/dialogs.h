// Native dialogs of the page: choosing files or folders to open, choosing where to save, and message boxes. The
// page's options are declared here as records (read by the one argument reader) and turned into the options the
// dialogs take; the dialogs themselves are behind `Dialogs`, with the window's GTK backend (shell/dialogs_gtk.cpp),
// a queue of prepared answers for tests, and a stand-in for front doors without a window.
#pragma once

#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "records/fields.h"

namespace sokara::shell_services {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for any
};

struct OpenDialogOptions {
  std::string title;
  std::string default_path;  // a folder to start in, or a file to preselect
  std::vector<FileFilter> filters;
  bool directory = false;  // choose folders instead of files
  bool multiple = false;
  bool recursive = false;  // a chosen folder opens everything below it to the file-system service
  bool can_create_directories = true;
};

struct SaveDialogOptions {
  std::string title;
  std::string default_path;  // a folder, or a file name (with or without its folder) to propose
  std::vector<FileFilter> filters;
  bool can_create_directories = true;
};

enum class MessageKind { info, warning, error };
enum class MessageButtons { ok, ok_cancel, yes_no };

struct MessageDialogOptions {
  std::string message;
  std::string title;
  MessageKind kind = MessageKind::info;
  MessageButtons buttons = MessageButtons::ok;
  std::string ok_label;      // empty: the toolkit's own
  std::string cancel_label;  // empty: the toolkit's own
};

// The page's options as it sends them: every member may be left out or null (then the dialog's default holds);
// unknown keys are ignored.
struct DialogFilterArg {
  std::optional<std::string> name;
  std::vector<std::string> extensions;
  static constexpr const char* kRecordName = "DialogFilter";
  static auto fields() {
    return std::make_tuple(records::field("name", &DialogFilterArg::name),
                           records::field("extensions", &DialogFilterArg::extensions));
  }
};

// {"options": {title, defaultPath, filters, directory, multiple, recursive, canCreateDirectories}} of "open".
struct OpenDialogArg {
  std::optional<std::string> title;
  std::optional<std::string> defaultPath;
  std::optional<std::vector<DialogFilterArg>> filters;
  std::optional<bool> directory;
  std::optional<bool> multiple;
  std::optional<bool> recursive;
  std::optional<bool> canCreateDirectories;
  static constexpr const char* kRecordName = "OpenDialogOptions";
  static auto fields() {
    using A = OpenDialogArg;
    using records::field;
    return std::make_tuple(field("title", &A::title), field("defaultPath", &A::defaultPath),
                           field("filters", &A::filters), field("directory", &A::directory),
                           field("multiple", &A::multiple), field("recursive", &A::recursive),
                           field("canCreateDirectories", &A::canCreateDirectories));
  }
};

// {"options": {title, defaultPath, filters, canCreateDirectories}} of "save".
struct SaveDialogArg {
  std::optional<std::string> title;
  std::optional<std::string> defaultPath;
  std::optional<std::vector<DialogFilterArg>> filters;
  std::optional<bool> canCreateDirectories;
  static constexpr const char* kRecordName = "SaveDialogOptions";
  static auto fields() {
    using A = SaveDialogArg;
    using records::field;
    return std::make_tuple(field("title", &A::title), field("defaultPath", &A::defaultPath),
                           field("filters", &A::filters), field("canCreateDirectories", &A::canCreateDirectories));
  }
};

// The arguments of "message": {message, title, kind: "info"|"warning"|"error", buttons: "Ok"|"OkCancel"|"YesNo",
// okButtonLabel, cancelButtonLabel}.
struct MessageDialogArgs {
  std::optional<std::string> message;
  std::optional<std::string> title;
  std::optional<std::string> kind;
  std::optional<std::string> buttons;
  std::optional<std::string> okButtonLabel;
  std::optional<std::string> cancelButtonLabel;
  static auto fields() {
    using A = MessageDialogArgs;
    using records::field;
    return std::make_tuple(field("message", &A::message), field("title", &A::title), field("kind", &A::kind),
                           field("buttons", &A::buttons), field("okButtonLabel", &A::okButtonLabel),
                           field("cancelButtonLabel", &A::cancelButtonLabel));
  }
};

// The dialogs' options from the page's: absent members take the defaults above. A message's `kind` or `buttons`
// outside its words is an error naming the argument.
OpenDialogOptions open_options(const std::optional<OpenDialogArg>& arg);
SaveDialogOptions save_options(const std::optional<SaveDialogArg>& arg);
Result<MessageDialogOptions> message_options(const MessageDialogArgs& args);

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The chosen paths, absolute; empty when the user cancelled. Blocks the calling task until the user answers.
  virtual Result<std::vector<std::string>> open(const OpenDialogOptions& options) = 0;
  // The chosen path (an existing file only after the user confirmed replacing it), or none when cancelled.
  virtual Result<std::optional<std::string>> save(const SaveDialogOptions& options) = 0;
  // True when the user accepted (OK or Yes); a dialog with only "OK" answers true once closed.
  virtual Result<bool> message(const MessageDialogOptions& options) = 0;
};

// Dialogs for a front door that has none (the bridge without its stand-ins): every call fails with a Vietnamese
// text saying so.
class NoDialogs : public Dialogs {
 public:
  Result<std::vector<std::string>> open(const OpenDialogOptions&) override;
  Result<std::optional<std::string>> save(const SaveDialogOptions&) override;
  Result<bool> message(const MessageDialogOptions&) override;
};

// Prepared answers, taken in order (tests and the bridge's stand-ins). An answer is JSON: null (cancelled), a path,
// a list of paths, or true/false for a message. When the queue is empty and `answers_file` exists, its JSON array
// is taken as the next answers and the file removed, so a test outside the process can prepare them; when
// nothing is prepared, open and save are cancelled and a message is accepted. Every request is kept (and, with a
// `log_file`, appended to it as one JSON line: {"dialog": "open"|"save"|"message", "options": {...}}).
class QueuedDialogs : public Dialogs {
 public:
  explicit QueuedDialogs(std::filesystem::path answers_file = {}, std::filesystem::path log_file = {});
  void push(Json answer);
  // The requests so far, each {"dialog": …, "options": …}.
  std::vector<Json> requests() const;

  Result<std::vector<std::string>> open(const OpenDialogOptions& options) override;
  Result<std::optional<std::string>> save(const SaveDialogOptions& options) override;
  Result<bool> message(const MessageDialogOptions& options) override;

 private:
  std::optional<Json> next(Json request);

  const std::filesystem::path answers_file_;
  const std::filesystem::path log_file_;
  mutable std::mutex mu_;
  std::deque<Json> answers_;
  std::vector<Json> requests_;
};

}  // namespace sokara::shell_services
