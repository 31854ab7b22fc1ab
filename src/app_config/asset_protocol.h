// The asset protocol: files on disk shown by the page, limited to the application's own folders.
#pragma once

#include <sys/stat.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "app_config/http_response.h"

namespace sokara::app_config {

// The folders that the scope patterns name.
struct AssetFolders {
  std::filesystem::path app_data;        // $APPDATA
  std::filesystem::path app_local_data;  // $APPLOCALDATA
  std::filesystem::path resource;        // $RESOURCE
};

// One folder below which files may be served.
struct AssetRoot {
  std::filesystem::path folder;     // as configured, lexically normal
  std::filesystem::path canonical;  // with the symbolic links of its own path resolved
};

// The folders of the scope patterns, in their order, and the data folder whose private files are never served.
struct AssetScope {
  std::vector<AssetRoot> roots;
  std::filesystem::path data_folder;  // canonical; empty when there is none
};

// The part of `file` below `folder` (both lexically normal), when `file` lies strictly below it.
std::optional<std::filesystem::path> path_below(const std::filesystem::path& folder, const std::filesystem::path& file);

// Files of the data folder that only the back end reads, judged on the first name below the data folder: the app
// key, the database with its journal files and the copies made before migrating (with the temporaries of both),
// the book backups and the portal session folders. No page reaches them, whatever scope admits their folder.
bool private_to_the_back_end(const std::filesystem::path& below_data_folder);

// A file as its file system knows it (stat's device and inode): the same under every name, hard links included.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// The identities of the back end's private files (private_to_the_back_end) now in `data_folder`: each such entry
// and everything in such a folder, at most kMaxPrivateFiles of them. Looked at by name and never opened (closing a
// descriptor of the database would end the store's own locks on it); links are not followed.
inline constexpr std::size_t kMaxPrivateFiles = 100'000;
std::set<FileIdentity> private_file_identities(const std::filesystem::path& data_folder);

// The identities of every file of the back end's own in `data_folder`: private_file_identities and the document
// assistant's stores (rag-workspace/db), whose SQLite locks would end as the database's do.
std::set<FileIdentity> own_file_identities(const std::filesystem::path& data_folder);

// What a file is to a reader on the page's behalf, judged on `st` (fstat of a descriptor that reads nothing) before
// it is ever opened for reading: a folder; a regular file that may be read; or refused: not a regular file (a link,
// FIFO, device, socket), a regular file of several names (a hard link: one of them may be the back end's own, or be
// made so later), or one of `own` (own_file_identities) under whatever name.
enum class FileVerdict { Folder, Readable, NotRegular, ManyNames, OwnFile };
FileVerdict judge_for_reading(const struct stat& st, const std::set<FileIdentity>& own);

// Expands the scope patterns with the folders; a folder left empty allows nothing.
AssetScope make_asset_scope(const AssetFolders& folders);

// One request of the asset protocol.
struct AssetRequest {
  std::string_view path;         // the URI's path: "/" then the percent-encoded absolute file path
  std::string_view range;        // the Range header's value; empty when absent
  std::string_view page_origin;  // sent as Access-Control-Allow-Origin
};

// 200 with the file, 206 for a satisfiable "bytes=" range (with Content-Range), 416 for one beyond the end;
// 403 outside the scope, 404 for a missing file, 500 when it cannot be read. Refusals carry no file content.
// The path is judged as written, ".." resolved by name; the file is then opened once, below its scope folder's
// descriptor and without following any symbolic link (a link, even one that stays inside, is refused), and is
// answered from that descriptor, so a link swapped in meanwhile leads nowhere. In the data folder the files that
// are private to the back end are refused.
HttpResponse serve_asset(const AssetScope& scope, const AssetRequest& request);

}  // namespace sokara::app_config
