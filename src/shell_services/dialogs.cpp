/*
 * Fills the page's optional arguments up to complete dialog options, and answers dialog requests
 * without showing a window. Of the three option builders only message_options can fail. NoDialogs
 * refuses what it is asked, while QueuedDialogs sends each request through next(), which logs it,
 * remembers it and takes one prepared answer; the calling method then checks that the answer's
 * JSON type suits its dialog. One mutex guards both the answers and the remembered requests.
 */
#include "shell_services/dialogs.h"

#include <fmt/format.h>

#include <fstream>
#include <system_error>

#include "core/fs.h"
#include "dispatch/dispatcher.h"

namespace sokara::shell_services {

namespace {

constexpr const char* kNoDialogsText =
    "Hộp thoại của máy chỉ có trong cửa sổ ứng dụng; khi dùng qua trình duyệt (cầu nối cục bộ) không mở được hộp "
    "thoại chọn tệp.";
// The answers a test prepares are a short list; a larger file is no such list.
constexpr size_t kMaxAnswersFile = size_t{1} << 20;

std::string wrong_type(std::string_view command, std::string_view key, std::string_view expected) {
  return Dispatcher::invalid_args_text(command, key, fmt::format("cần {}", expected));
}

// A missing list and an empty one give the same result, no filters; a filter without a name keeps
// its extensions under an empty name.
std::vector<FileFilter> filters_of(const std::optional<std::vector<DialogFilterArg>>& filters) {
  std::vector<FileFilter> out;
  if (!filters) return out;
  for (const auto& f : *filters) out.push_back(FileFilter{f.name.value_or(""), f.extensions});
  return out;
}

Json filters_json(const std::vector<FileFilter>& filters) {
  Json out = Json::array();
  for (const auto& f : filters) out.push_back(Json{{"name", f.name}, {"extensions", f.extensions}});
  return out;
}

// can_create_directories is not part of this record, so neither requests() nor the log shows it;
// the same holds for the save options and for the button labels of a message.
Json to_json(const OpenDialogOptions& o) {
  return Json{{"title", o.title},         {"defaultPath", o.default_path}, {"filters", filters_json(o.filters)},
              {"directory", o.directory}, {"multiple", o.multiple},        {"recursive", o.recursive}};
}

Json to_json(const SaveDialogOptions& o) {
  return Json{{"title", o.title}, {"defaultPath", o.default_path}, {"filters", filters_json(o.filters)}};
}

Json to_json(const MessageDialogOptions& o) {
  // Both arrays are indexed by the enum's number, so their order must follow MessageKind and
  // MessageButtons: error is 2 and gives "error". A new enumerator needs its word here, or the
  // index runs past the end.
  constexpr const char* kinds[] = {"info", "warning", "error"};
  constexpr const char* buttons[] = {"Ok", "OkCancel", "YesNo"};
  return Json{{"message", o.message},
              {"title", o.title},
              {"kind", kinds[static_cast<int>(o.kind)]},
              {"buttons", buttons[static_cast<int>(o.buttons)]}};
}

std::string bad_answer(std::string_view dialog) {
  return fmt::format("Câu trả lời chuẩn bị sẵn cho hộp thoại {} không hợp lệ", dialog);
}

}  // namespace

OpenDialogOptions open_options(const std::optional<OpenDialogArg>& arg) {
  OpenDialogOptions out;
  if (!arg) return out;
  out.title = arg->title.value_or("");
  out.default_path = arg->defaultPath.value_or("");
  out.filters = filters_of(arg->filters);
  // The fallback is the value the new struct already holds, so the defaults are written once, in
  // the struct's member initializers.
  out.directory = arg->directory.value_or(out.directory);
  out.multiple = arg->multiple.value_or(out.multiple);
  out.recursive = arg->recursive.value_or(out.recursive);
  out.can_create_directories = arg->canCreateDirectories.value_or(out.can_create_directories);
  return out;
}

SaveDialogOptions save_options(const std::optional<SaveDialogArg>& arg) {
  SaveDialogOptions out;
  if (!arg) return out;
  out.title = arg->title.value_or("");
  out.default_path = arg->defaultPath.value_or("");
  out.filters = filters_of(arg->filters);
  out.can_create_directories = arg->canCreateDirectories.value_or(out.can_create_directories);
  return out;
}

Result<MessageDialogOptions> message_options(const MessageDialogArgs& args) {
  constexpr std::string_view kCommand = "message";
  MessageDialogOptions out;
  out.message = args.message.value_or("");
  out.title = args.title.value_or("");
  out.ok_label = args.okButtonLabel.value_or("");
  out.cancel_label = args.cancelButtonLabel.value_or("");
  // An absent kind and an empty one both leave the info default in place. The words are compared
  // exactly, so "Warning" is an error and not a warning.
  const std::string kind = args.kind.value_or("");
  if (kind == "warning") {
    out.kind = MessageKind::warning;
  } else if (kind == "error") {
    out.kind = MessageKind::error;
  } else if (!kind.empty() && kind != "info") {
    return Err::invalid_input(wrong_type(kCommand, "kind", "\"info\", \"warning\" hoặc \"error\""));
  }
  const std::string buttons = args.buttons.value_or("");
  if (buttons == "OkCancel") {
    out.buttons = MessageButtons::ok_cancel;
  } else if (buttons == "YesNo") {
    out.buttons = MessageButtons::yes_no;
  } else if (!buttons.empty() && buttons != "Ok") {
    return Err::invalid_input(wrong_type(kCommand, "buttons", "\"Ok\", \"OkCancel\" hoặc \"YesNo\""));
  }
  return out;
}

Result<std::vector<std::string>> NoDialogs::open(const OpenDialogOptions&) { return Err::failed(kNoDialogsText); }
Result<std::optional<std::string>> NoDialogs::save(const SaveDialogOptions&) { return Err::failed(kNoDialogsText); }
Result<bool> NoDialogs::message(const MessageDialogOptions&) { return Err::failed(kNoDialogsText); }

// Each path may be empty, which switches its part off: no refill from a file, or no log.
QueuedDialogs::QueuedDialogs(std::filesystem::path answers_file, std::filesystem::path log_file)
    : answers_file_(std::move(answers_file)), log_file_(std::move(log_file)) {}

void QueuedDialogs::push(Json answer) {
  std::lock_guard lock(mu_);
  answers_.push_back(std::move(answer));
}

// Returns a copy made under the lock, so the caller can walk through it while other threads add
// requests.
std::vector<Json> QueuedDialogs::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

// Holds the lock from log line to answer, so requests from several threads are logged and answered
// in the same order. No value means that nothing was prepared, which is not the same as a prepared
// null: message() accepts on the first and fails on the second.
std::optional<Json> QueuedDialogs::next(Json request) {
  std::lock_guard lock(mu_);
  if (!log_file_.empty()) {
    // Opened anew for each request and closed at the end of the block, so the line is handed to
    // the system before the dialog's answer is returned.
    std::ofstream log(log_file_, std::ios::app | std::ios::binary);
    log << write_json(request) << '\n';
  }
  // Must come after the log line, since the move empties `request`.
  requests_.push_back(std::move(request));
  if (answers_.empty() && !answers_file_.empty()) {
    std::error_code ec;
    if (std::filesystem::exists(answers_file_, ec)) {
      auto text = read_file(answers_file_);
      // Removed before its text is parsed, so a file that is malformed or no array is used up as
      // well and is not tried again at the next request.
      std::filesystem::remove(answers_file_, ec);
      Json list;
      if (text && parse_json(*text, list, nullptr, {.max_bytes = kMaxAnswersFile}) && list.is_array()) {
        // A file with [null, "/a", true] serves three requests in turn; the file is looked for
        // again only once the queue is empty.
        for (Json& answer : list) answers_.push_back(std::move(answer));
      }
    }
  }
  if (answers_.empty()) return std::nullopt;
  Json answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

Result<std::vector<std::string>> QueuedDialogs::open(const OpenDialogOptions& options) {
  auto answer = next(Json{{"dialog", "open"}, {"options", to_json(options)}});
  std::vector<std::string> paths;
  // A prepared empty array ends the same way as null, with no paths, which the caller reads as
  // cancelled.
  if (!answer || answer->is_null()) return paths;
  if (answer->is_string()) {
    paths.push_back(answer->get<std::string>());
  } else if (answer->is_array()) {
    for (const Json& path : *answer) {
      // One wrong element fails the whole answer: ["/a", 1] is an error and does not return "/a"
      // alone.
      if (!path.is_string()) return Err::failed(bad_answer("open"));
      paths.push_back(path.get<std::string>());
    }
  } else {
    return Err::failed(bad_answer("open"));
  }
  return paths;
}

Result<std::optional<std::string>> QueuedDialogs::save(const SaveDialogOptions& options) {
  auto answer = next(Json{{"dialog", "save"}, {"options", to_json(options)}});
  if (!answer || answer->is_null()) return std::optional<std::string>();
  if (!answer->is_string()) return Err::failed(bad_answer("save"));
  return std::optional<std::string>(answer->get<std::string>());
}

Result<bool> QueuedDialogs::message(const MessageDialogOptions& options) {
  auto answer = next(Json{{"dialog", "message"}, {"options", to_json(options)}});
  // Tested apart from the type check below, because only a missing answer counts as accepted.
  if (!answer) return true;
  if (!answer->is_boolean()) return Err::failed(bad_answer("message"));
  return answer->get<bool>();
}

}  // namespace sokara::shell_services
