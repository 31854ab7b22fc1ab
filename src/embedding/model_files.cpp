/*
 * Brings the model's missing files from the hub into the cache folder, and tells cheaply whether a
 * model is there. A fetch works out what is missing, asks the hub for the listing of each folder
 * involved, and hashes each file while it streams into a staging folder inside the cache folder.
 * The listed size and hash decide whether the bytes are accepted. Files move to their final names
 * in a second pass, and an early return drops the staging folder with whatever it holds.
 */
#include "embedding/model_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/fs.h"
#include "core/http_client.h"
#include "core/json.h"
#include "core/utf8.h"
#include "embedding/model.h"

namespace sokara::embedding {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kOnDiskBytes = 1'000'000;
// A listing of a folder of the model's repository: a few dozen entries.
constexpr size_t kMaxListingBytes = size_t{4} << 20;
constexpr std::chrono::seconds kListingTimeout{60};
constexpr std::chrono::seconds kConnectTimeout{30};
// A download has no total limit (the network is 470 MB on a slow line); one that stops moving fails.
constexpr std::chrono::seconds kStallTimeout{60};

// What the hub lists for one file.
struct ListedFile {
  // Size and hash come from the entry's "lfs" part when there is one. Exactly one of the two
  // hashes is filled, and download_file picks the algorithm by whether sha256 is empty.
  uint64_t size = 0;
  std::string sha256;   // large files: the SHA-256 of the content
  std::string git_oid;  // small files: the Git blob id (SHA-1 of "blob {size}\0" and the content)
};

// Changes ASCII letters only. Listed hashes go through it because Digest::hex writes lower-case
// digits and the two are compared as text.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

bool is_hex_of_length(std::string_view text, size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// "onnx/model.onnx" gives "onnx"; "tokenizer.json" has no slash and gives an empty string, which
// list_folder takes as the repository's root.
std::string folder_of(std::string_view hub_path) {
  const size_t slash = hub_path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(hub_path.substr(0, slash));
}

std::string hub_text(const std::string& body) { return clip_utf8(replace_invalid_utf8(body), 300); }

// The files of one folder of the model's repository, by path.
Result<std::map<std::string, ListedFile>> list_folder(http::Client& client, const ModelHub& hub,
                                                      const std::string& folder) {
  http::Request request;
  request.url = fmt::format("{}/api/models/{}/tree/{}{}{}", hub.base_url, kModelId, hub.revision,
                            folder.empty() ? "" : "/", folder);
  request.timeout = kListingTimeout;
  request.connect_timeout = kConnectTimeout;
  request.max_body_bytes = kMaxListingBytes;
  request.ca_file = hub.ca_file;
  auto response = client.send(request);
  if (!response) return Err::outside_service(fmt::format("không liệt kê được tệp của mô hình: {}", response.error()));
  if (response->body_error) {
    return Err::outside_service(fmt::format("không liệt kê được tệp của mô hình: {}", *response->body_error));
  }
  if (response->status != 200) {
    return Err::outside_service(fmt::format("kho mô hình trả {} khi liệt kê tệp: {}",
                                            http::status_in_words(response->status), hub_text(response->body)));
  }
  Json listing;
  std::string error;
  if (!parse_json(response->body, listing, &error, {.max_depth = 16, .max_bytes = kMaxListingBytes}) ||
      !listing.is_array()) {
    return Err::outside_service(
        fmt::format("danh sách tệp của kho mô hình không đúng dạng{}{}", error.empty() ? "" : ": ", error));
  }
  std::map<std::string, ListedFile> files;
  // An entry without a usable path, size or hash is passed over. If the caller needs that file,
  // fetch_model_files finds it absent from the map and reports it.
  for (const Json& entry : listing) {
    const std::string* type = json_text_member(entry, "type");
    const std::string* path = json_text_member(entry, "path");
    if (!type || *type != "file" || !path) continue;
    ListedFile file;
    // For a file kept in Git LFS the entry's own oid names the small pointer file, so size and
    // hash must both come from the "lfs" object, which describes the real content.
    const Json* lfs = entry.contains("lfs") && entry["lfs"].is_object() ? &entry["lfs"] : nullptr;
    const Json& sized = lfs ? *lfs : entry;
    const auto size = sized.find("size");
    if (size == sized.end() || !size->is_number_unsigned()) continue;
    file.size = size->get<uint64_t>();
    const std::string* oid = json_text_member(sized, "oid");
    if (!oid) continue;
    std::string id = lower(*oid);
    if (lfs) {
      // The algorithm may stand before the hash as a prefix of 7 characters. What remains must be
      // 64 hex digits, the 32 bytes of a SHA-256.
      if (std::string_view(id).starts_with("sha256:")) id.erase(0, 7);
      if (!is_hex_of_length(id, 64)) continue;
      file.sha256 = id;
    } else {
      if (!is_hex_of_length(id, 40)) continue;
      file.git_oid = id;
    }
    files.emplace(*path, std::move(file));
  }
  return files;
}

// A digest computed while bytes stream past.
class Digest {
 public:
  // A failed set-up empties ctx_, so ok() is the one test needed; without a context update does
  // nothing and hex returns an empty string.
  explicit Digest(const EVP_MD* md) : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), md, nullptr) != 1) ctx_.reset();
  }
  bool ok() const { return ctx_ != nullptr; }
  void update(std::string_view bytes) {
    if (ctx_) EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size());
  }
  // Ends the computation, so it is called once, after the last update. Each byte becomes two
  // digits: a SHA-256 gives 64 characters.
  std::string hex() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!ctx_ || EVP_DigestFinal_ex(ctx_.get(), md, &n) != 1) return {};
    std::string out;
    for (unsigned int i = 0; i < n; ++i) out += fmt::format("{:02x}", md[i]);
    return out;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

// An open file, closed when dropped.
struct FileHandle {
  int fd = -1;
  ~FileHandle() {
    if (fd >= 0) ::close(fd);
  }
};

// write may take only part of the bytes: of 16,384 with 10,000 taken, 6,384 are offered again. On
// false, errno still holds the cause for the caller.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Streams one file of the hub into `target` and checks it against `listed`.
Status download_file(http::Client& client, const ModelHub& hub, const ModelFile& file, const ListedFile& listed,
                     const fs::path& target, const DownloadControl& control) {
  FileHandle out;
  out.fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out.fd < 0) return Err::failed(fmt::format("không ghi được {}: {}", file.local_name, errno_text(errno)));

  Digest digest(listed.sha256.empty() ? EVP_sha1() : EVP_sha256());
  if (!digest.ok()) return Err::failed("không khởi tạo được hàm băm");
  // A Git blob id covers a header before the content: for 5 bytes, "blob 5" and a zero byte. It
  // has to be hashed before the first chunk.
  if (listed.sha256.empty()) digest.update(fmt::format("blob {}", listed.size) + std::string(1, '\0'));

  uint64_t received = 0;
  unsigned last_percent = 0;
  bool cancelled = false, too_long = false, wrong_status = false;
  int write_errno = 0;
  http::Request request;
  request.url = fmt::format("{}/{}/resolve/{}/{}", hub.base_url, kModelId, hub.revision, file.hub_path);
  request.timeout = std::chrono::milliseconds{0};
  request.connect_timeout = kConnectTimeout;
  request.stall_timeout = kStallTimeout;
  request.ca_file = hub.ca_file;
  // Each refusal sets its flag and returns false in one expression. The flags outlive the stream
  // and choose the error below.
  auto response = client.stream(request, [&](const http::Response& head, std::string_view chunk) {
    if (control.cancelled && control.cancelled->load()) return !(cancelled = true);
    if (head.status != 200) return !(wrong_status = true);  // an error page is not the file
    // received never exceeds listed.size, because each accepted chunk passed this test, so the
    // subtraction can't wrap. With 100 bytes listed and 90 received, a chunk of 11 is refused
    // unwritten.
    if (chunk.size() > listed.size - received) return !(too_long = true);
    if (!write_all(out.fd, chunk)) {
      write_errno = errno;
      return false;
    }
    digest.update(chunk);
    received += chunk.size();
    // An empty file counts as 100 percent, which avoids a division by zero. 250 of 1,000 bytes
    // give 25.
    const auto percent = static_cast<unsigned>(listed.size ? received * 100 / listed.size : 100);
    if (control.on_progress && (percent > last_percent || received == listed.size)) {
      last_percent = percent;
      control.on_progress({file.local_name, received, listed.size});
    }
    return true;
  });
  // Cancellation is tested before the other outcomes, so a stopped download isn't reported as a
  // network failure. The flag is read again because it may have been set after the last chunk.
  if (cancelled || (control.cancelled && control.cancelled->load()))
    return Err::cancelled(std::string(kDownloadCancelled));
  if (!response) return Err::outside_service(fmt::format("không tải được {}: {}", file.local_name, response.error()));
  if (response->status != 200 || wrong_status) {
    return Err::outside_service(
        fmt::format("kho mô hình trả {} cho {}", http::status_in_words(response->status), file.hub_path));
  }
  if (write_errno != 0)
    return Err::failed(fmt::format("không ghi được {}: {}", file.local_name, errno_text(write_errno)));
  if (too_long)
    return Err::outside_service(
        fmt::format("{} tải về dài hơn {} byte mà kho mô hình báo", file.local_name, listed.size));
  if (response->body_error) {
    return Err::outside_service(
        fmt::format("tải {} bị ngắt sau {} byte: {}", file.local_name, received, *response->body_error));
  }
  if (received != listed.size) {
    return Err::outside_service(
        fmt::format("tải {} thiếu: nhận {} trên {} byte", file.local_name, received, listed.size));
  }
  // If the digest fails, got is empty and can't match, as list_folder only lets through hashes of
  // 40 or 64 digits.
  const std::string got = digest.hex();
  const std::string& want = listed.sha256.empty() ? listed.git_oid : listed.sha256;
  if (got != want)
    return Err::outside_service(fmt::format("{} tải về sai mã băm: {} thay vì {}", file.local_name, got, want));
  return {};
}

// Removes the temporary sub-folder, whatever happened.
struct StagingFolder {
  fs::path path;
  ~StagingFolder() {
    // The error_code form is needed here: an exception leaving a destructor would end the program.
    // An empty path means there is nothing to remove.
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

}  // namespace

bool model_files_on_disk(const fs::path& cache_dir) {
  struct stat st {};
  if (::stat(cache_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  DIR* dir = ::opendir(cache_dir.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat item {};
    // An entry that vanished since it was listed is skipped. A symbolic link counts by its own
    // length, so a link to a large file doesn't make the model present.
    if (::fstatat(::dirfd(dir), entry->d_name, &item, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (static_cast<uint64_t>(item.st_size) > kOnDiskBytes) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

Status fetch_model_files(const ModelHub& hub, const fs::path& cache_dir, const DownloadControl& control) {
  // Keeps the order of kModelFiles, which the second pass relies on to place the network last. A
  // file of zero bytes counts as missing.
  std::vector<const ModelFile*> missing;
  for (const ModelFile& file : kModelFiles) {
    std::error_code ec;
    if (!fs::is_regular_file(cache_dir / file.local_name, ec) || fs::file_size(cache_dir / file.local_name, ec) == 0) {
      missing.push_back(&file);
    }
  }
  if (missing.empty()) return {};

  std::error_code ec;
  if (auto made = create_private_folders(cache_dir); !made) {
    return Err::failed(fmt::format("không tạo được thư mục {}: {}", cache_dir.string(), made.error()));
  }
  const fs::path staging_name = cache_dir / "download";
  remove_stale_temporaries(staging_name);
  StagingFolder staging{temporary_path_beside(staging_name)};
  if (!fs::create_directory(staging.path, ec)) {
    // create_directory returns false without an error when the folder exists already. On either
    // failure the path is cleared, so that the destructor doesn't delete a folder this call did
    // not make.
    const std::string why = ec ? errno_text(ec.value()) : "đã có";
    staging.path.clear();  // not ours
    return Err::failed(fmt::format("không tạo được thư mục tải về trong {}: {}", cache_dir.string(), why));
  }

  auto client = http::Client::create();
  if (!client) return client.err();
  std::map<std::string, std::map<std::string, ListedFile>> listings;  // by folder
  for (const ModelFile* file : missing) {
    const std::string folder = folder_of(file->hub_path);
    auto listing = listings.find(folder);
    if (listing == listings.end()) {
      auto listed = list_folder(*client, hub, folder);
      if (!listed) return listed.err();
      listing = listings.emplace(folder, std::move(*listed)).first;
    }
    const auto entry = listing->second.find(std::string(file->hub_path));
    if (entry == listing->second.end()) {
      return Err::outside_service(fmt::format("kho mô hình không liệt kê {} (kèm cỡ và mã băm)", file->hub_path));
    }
    // Checked before a byte of the file is fetched. download_file holds the stream to the listed
    // size, so max_bytes also bounds what reaches the disk.
    if (entry->second.size > file->max_bytes) {
      return Err::outside_service(
          fmt::format("{} quá lớn: {} byte, tối đa {}", file->local_name, entry->second.size, file->max_bytes));
    }
    if (auto st = download_file(*client, hub, *file, entry->second, staging.path / file->local_name, control); !st) {
      return st;
    }
  }
  // Starts only when all the files have passed their checks. If a move fails, files placed before
  // it stay, and a later fetch asks only for the rest.
  for (const ModelFile* file : missing) {
    if (auto st = commit_temporary_file(staging.path / file->local_name, cache_dir / file->local_name, true); !st) {
      return Err::failed(fmt::format("không đặt được {} vào thư mục mô hình: {}", file->local_name, st.error()));
    }
  }
  return {};
}

}  // namespace sokara::embedding
