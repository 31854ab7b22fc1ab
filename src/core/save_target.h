// The one rule for a file that a command writes at a path it was given (a workbook saved where the user chose): the
// path must be absolute, hold no NUL, end in a file name and lie in a folder that exists; what stands at that name
// is never followed or replaced when it is a link, a folder, a FIFO, a device or a socket; an existing regular file
// is replaced only when the user confirmed replacing it in this run's save dialog (and, when the caller names the
// kind of file it writes, only a file of that kind), or, at a name the command makes itself, when it is a file of the
// kind the command writes. A folder given to receive new files is made with its missing parents when it is not
// there. Every check runs before anything is written, so a refused path leaves the disk as it was (but for a folder
// so made); the write itself then goes through a temporary file beside the target (core/fs.h) and answers the
// checked path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/chosen_paths.h"
#include "core/result.h"

namespace sokara {

// The first bytes of a workbook file (a ZIP container).
inline constexpr std::string_view kWorkbookSignature{"PK\x03\x04", 4};

struct SaveRule {
  const ChosenPaths* choices = nullptr;  // the save dialog's answers; none: an existing file is never replaced
  // An existing file is replaced only when it begins with these bytes; empty: any regular file.
  std::string_view replaceable_signature;
  // The name is the command's own (made from its arguments in a folder it knows, never typed by the user): a file
  // there that begins with `replaceable_signature` is an earlier output of the same export and is replaced without
  // a dialog; any other file is kept. Needs a signature.
  bool own_name = false;
};

struct SaveTarget {
  std::filesystem::path path;  // absolute and normal: where to write and what to answer
  bool replaces = false;       // a regular file stands there and may be replaced
};

// Judges `written` (the path as the caller sent it) by the rule above. The error is a Vietnamese sentence naming
// the path, of kind InvalidInput.
Result<SaveTarget> check_save_target(std::string_view written, const SaveRule& rule);

// Makes ready a folder that is to receive new files: absolute, no NUL, made with every missing parent (the user's
// own permissions), an existing folder (through links) taken as it is. Answers it absolute and normal; something in
// the way that is not a folder is refused, the error as above.
Result<std::filesystem::path> make_save_folder(std::string_view written);

}  // namespace sokara
