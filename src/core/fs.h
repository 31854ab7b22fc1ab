// File helpers: every file the back end writes is replaced atomically (temporary file beside it, then rename).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace sokara {

// Writes `bytes` to a temporary file beside `path`, flushes it, and renames it over `path`.
// `mode` is applied to the new file before the rename: by default the owner's alone, as every file the back end
// keeps in its data folder. The error is the system's text.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0600);

// Makes `folder` with every missing parent, each new one of mode 0700 (the back end's folders are their owner's
// alone, as the data folder is); folders already there are left as they are. The error is the system's text.
Status create_private_folders(const std::filesystem::path& folder);

// A fresh name beside `path` for a file that is written whole and only then given the name `path`: the path, then
// ".tmp-", the process id, "-" and a random number. What a killed process leaves keeps that prefix.
std::filesystem::path temporary_path_beside(const std::filesystem::path& path);

// Gives the complete file `temporary` (see temporary_path_beside) the name `path`: flushes it to disk, renames it
// and flushes the folder, so `path` never names a partial file, even after a power cut. Unless `replace`, an
// existing `path` is kept and is an error; with `replace`, only a regular file is replaced (a link, folder, FIFO or
// device at `path` is an error). On failure the temporary file is left for the caller to remove.
Status commit_temporary_file(const std::filesystem::path& temporary, const std::filesystem::path& path, bool replace);

// Removes the temporaries of `path` that processes which no longer run have left behind (this process's own
// included, so call it only while nothing of this process is writing `path`); a temporary folder goes with what
// it holds. A process that runs under the number of the one that wrote a temporary, but started after the
// temporary's last change, is not its writer.
void remove_stale_temporaries(const std::filesystem::path& path);

// The same for every temporary directly in `folder`, whatever file it was to become.
void remove_stale_temporaries_in(const std::filesystem::path& folder);

// Keeps `folder` to its owner: the folder and every folder directly in it keep at most the mode 0700, every regular
// file directly in it at most 0600 (what the owner may not do stays refused); links are never followed. The error is
// the system's text for the folder itself; an entry that cannot be changed (another owner's) keeps its mode.
Status make_private_folder(const std::filesystem::path& folder);

// Reads a whole file; the error is the system's text.
Result<std::string> read_file(const std::filesystem::path& path);

// The text of errno as the system words it ("... (os error N)"); a failure a user can act on (a full disk, a disk
// error, a read-only disk, no permission, no such file or folder, a name too long, too many open files) is said in
// Vietnamese first, the system's words after.
std::string errno_text(int err);

}  // namespace sokara
