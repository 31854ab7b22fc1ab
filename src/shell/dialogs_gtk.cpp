// The window's native dialogs on GTK: choosing files or folders, choosing where to save (confirming before a file
// is replaced) and message boxes, each modal over the window "main". A dialog is built and answered on the main
// thread; the task that asked waits for the user meanwhile.
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "shell/host_gtk_internal.h"

namespace sokara::shell {

namespace gtk {

namespace {

namespace fs = std::filesystem;
using namespace shell_services;

// The answer when the window or its page is gone by the time the main thread gets to build the
// dialog.
constexpr const char* kGoneText = "Cửa sổ ứng dụng đã đóng; không mở được hộp thoại";

// "*.[xX][lL][sS][xX]": file names match an extension in any letter case.
std::string pattern_for(const std::string& extension) {
  // The extension "*" stands for every file, including names without a dot, which "*.*" would
  // miss.
  if (extension == "*") return "*";
  std::string pattern = "*.";
  // Only ASCII letters get both cases; digits, dots and the bytes of other letters are copied as
  // they are, so "tar.gz" becomes "*.[tT][aA][rR].[gG][zZ]".
  for (unsigned char c : extension) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(g_ascii_tolower(c));
      pattern += static_cast<char>(g_ascii_toupper(c));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      // In brackets a wildcard character stands for itself, so "*" in a longer extension is
      // matched literally.
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  // With no filters the chooser shows every file. A filter with an empty extension list gets no
  // pattern and so matches none.
  for (const FileFilter& filter : filters) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, filter.name.c_str());
    for (const std::string& extension : filter.extensions)
      gtk_file_filter_add_pattern(f, pattern_for(extension).c_str());
    gtk_file_chooser_add_filter(chooser, f);  // takes the filter
  }
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  // The error_code overload makes a missing or unreadable path count as "not a folder" instead of
  // throwing.
  return !path.empty() && fs::is_directory(path, ec);
}

// Where the dialog starts: a folder opens as such, an existing file is preselected in its folder, and for a
// save a name (with or without its folder) is proposed. Anything else (a folder of another system) is ignored.
void apply_default_path(GtkFileChooser* chooser, const std::string& default_path, bool saving) {
  if (default_path.empty()) return;
  fs::path path(default_path);
  if (is_folder(path)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  if (!saving) {
    std::error_code ec;
    // Only a file that exists can be preselected for opening; otherwise the chooser keeps its own
    // starting place.
    if (fs::is_regular_file(path, ec)) gtk_file_chooser_set_filename(chooser, path.c_str());
    return;
  }
  // "/data/bao_cao.xlsx" opens /data and proposes "bao_cao.xlsx". If /data does not exist, the
  // name is still proposed, in the chooser's own folder.
  if (path.has_parent_path() && is_folder(path.parent_path())) {
    gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
  }
  // set_current_name takes a name that need not exist yet, unlike set_filename. A path ending in
  // "/" has no file name and proposes nothing.
  if (path.has_filename()) gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
}

// GTK hands over both the list and its strings: each string is copied and freed in the loop, and
// the list nodes afterwards, since g_slist_free leaves the data alone. No selection gives an empty
// vector.
std::vector<std::string> chosen_files(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* n = names; n; n = n->next) {
    paths.emplace_back(static_cast<char*>(n->data));
    g_free(n->data);
  }
  g_slist_free(names);
  return paths;
}

// What a dialog needs on the main thread: the host, and how to turn the user's response into the answer.
template <class T>
struct Pending {
  // Fulfilled on the main thread; the asking task waits on its future.
  std::promise<Result<T>> answer;
  // Runs while the dialog still exists, so it may query the widget.
  std::function<Result<T>(GtkDialog*, int)> read;
};

// Takes over the Pending that `ask` allocated and frees it on return. The answer is read before
// the dialog is destroyed, because `read` may need the chooser's selection. Closing the box from
// its title bar also arrives here, as a response other than ACCEPT.
template <class T>
void on_response(GtkDialog* dialog, int response, gpointer data) {
  std::unique_ptr<Pending<T>> pending(static_cast<Pending<T>*>(data));
  pending->answer.set_value(pending->read(dialog, response));
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Builds the dialog on the main thread with `make`, shows it, and waits here for the user's answer.
template <class T>
Result<T> ask(Host& host, std::function<GtkWidget*(GtkWindow* parent)> make,
              std::function<Result<T>(GtkDialog*, int)> read) {
  // The main thread runs the loop that shows the dialog and delivers its response; if it waited
  // below, neither could happen and the wait would never end.
  if (g_main_context_is_owner(g_main_context_default())) {
    return Err::failed("Hộp thoại phải được mở từ một tác vụ, không từ luồng chính");
  }
  // Ownership passes along with the raw pointer: to the closure below, then to on_response once
  // the signal is connected.
  auto* pending = new Pending<T>{{}, std::move(read)};
  // Taken before the closure is posted, since the main thread may answer and delete `pending` at
  // any moment after that.
  std::future<Result<T>> answer = pending->answer.get_future();
  run_on_main([&host, pending, make = std::move(make)] {
    // Checked here and not in the asking task, because the window can close between the request
    // and this call.
    if (!host.page->view || !host.window) {
      pending->answer.set_value(Err::failed(kGoneText));
      // No dialog was built, so on_response will never run and the closure must free `pending`
      // itself.
      delete pending;
      return;
    }
    GtkWidget* dialog = make(GTK_WINDOW(host.window));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response<T>), pending);
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
  });
  // Blocks the calling task until the promise is fulfilled; `host` is captured by reference and
  // must live through the wait.
  return answer.get();
}

// Each method hands `ask` two closures: one builds the widget from a copy of the options, the
// other turns the response code into the result. Both run on the main thread, while the method
// itself must be called from a task.
class GtkDialogs : public Dialogs {
 public:
  explicit GtkDialogs(Host& host) : host_(host) {}

  // Cancelling is a success with an empty list; an error means that the dialog could not be shown.
  Result<std::vector<std::string>> open(const OpenDialogOptions& options) override {
    return ask<std::vector<std::string>>(
        host_,
        [options](GtkWindow* parent) {
          GtkFileChooserAction action =
              options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
          // The caller's title wins; otherwise the default depends on whether a folder or a file
          // is asked for.
          std::string title = !options.title.empty() ? options.title : options.directory ? "Chọn thư mục" : "Chọn tệp";
          GtkWidget* dialog =
              gtk_file_chooser_dialog_new(title.c_str(), parent, action, "_Hủy", GTK_RESPONSE_CANCEL,
                                          options.directory ? "_Chọn" : "_Mở", GTK_RESPONSE_ACCEPT, nullptr);
          auto* chooser = GTK_FILE_CHOOSER(dialog);
          // The choice is returned as file system paths, which a remote location may not have.
          gtk_file_chooser_set_local_only(chooser, TRUE);
          gtk_file_chooser_set_select_multiple(chooser, options.multiple);
          gtk_file_chooser_set_create_folders(chooser, options.can_create_directories);
          add_filters(chooser, options.filters);
          apply_default_path(chooser, options.default_path, false);
          return dialog;
        },
        [](GtkDialog* dialog, int response) -> Result<std::vector<std::string>> {
          if (response != GTK_RESPONSE_ACCEPT) return std::vector<std::string>();
          return chosen_files(GTK_FILE_CHOOSER(dialog));
        });
  }

  // As with `open`, cancelling is no error: the result holds an empty optional. The method only
  // returns the chosen path and writes nothing.
  Result<std::optional<std::string>> save(const SaveDialogOptions& options) override {
    return ask<std::optional<std::string>>(
        host_,
        [options](GtkWindow* parent) {
          std::string title = options.title.empty() ? "Lưu tệp" : options.title;
          GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Hủy",
                                                          GTK_RESPONSE_CANCEL, "_Lưu", GTK_RESPONSE_ACCEPT, nullptr);
          auto* chooser = GTK_FILE_CHOOSER(dialog);
          gtk_file_chooser_set_local_only(chooser, TRUE);
          // An existing file is replaced only after the user confirmed it.
          gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
          gtk_file_chooser_set_create_folders(chooser, options.can_create_directories);
          add_filters(chooser, options.filters);
          apply_default_path(chooser, options.default_path, true);
          return dialog;
        },
        [](GtkDialog* dialog, int response) -> Result<std::optional<std::string>> {
          if (response != GTK_RESPONSE_ACCEPT) return std::optional<std::string>();
          // GTK allocates the name; g_autofree releases it on each return, after the string below
          // has copied it.
          g_autofree char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
          if (!name) return std::optional<std::string>();
          return std::optional<std::string>(name);
        });
  }

  // True means accepted. The type, the buttons and their labels all follow from the options.
  Result<bool> message(const MessageDialogOptions& options) override {
    return ask<bool>(
        host_,
        [options](GtkWindow* parent) {
          // The kind decides first, so a warning with yes and no buttons shows as a warning. For
          // other kinds a lone OK makes it information and a choice makes it a question.
          GtkMessageType type = options.kind == MessageKind::error      ? GTK_MESSAGE_ERROR
                                : options.kind == MessageKind::warning  ? GTK_MESSAGE_WARNING
                                : options.buttons == MessageButtons::ok ? GTK_MESSAGE_INFO
                                                                        : GTK_MESSAGE_QUESTION;
          bool accept_only = options.buttons == MessageButtons::ok;
          GtkWidget* dialog =
              gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", options.message.c_str());
          if (!options.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
          if (!accept_only) {
            // A label from the caller comes first, then the wording of the button set. The
            // underscore marks the letter used as keyboard shortcut.
            std::string no = !options.cancel_label.empty()               ? options.cancel_label
                             : options.buttons == MessageButtons::yes_no ? "_Không"
                                                                         : "_Hủy";
            gtk_dialog_add_button(GTK_DIALOG(dialog), no.c_str(), GTK_RESPONSE_CANCEL);
          }
          std::string yes = !options.ok_label.empty()                   ? options.ok_label
                            : options.buttons == MessageButtons::yes_no ? "_Có"
                                                                        : "_OK";
          gtk_dialog_add_button(GTK_DIALOG(dialog), yes.c_str(), GTK_RESPONSE_ACCEPT);
          // Enter accepts, also in boxes that offer a refusal.
          gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
          return dialog;
        },
        [accept_only = options.buttons == MessageButtons::ok](GtkDialog*, int response) -> Result<bool> {
          // A box with only "OK" is accepted however it is closed.
          return accept_only || response == GTK_RESPONSE_ACCEPT;
        });
  }

 private:
  // Not owned: the host must outlive this object.
  Host& host_;
};

}  // namespace

// The returned pointer keeps the dialogs object alive but not `host`, to which it holds a plain
// reference.
std::shared_ptr<shell_services::Dialogs> host_dialogs(Host& host) { return std::make_shared<GtkDialogs>(host); }

}  // namespace gtk

}  // namespace sokara::shell
