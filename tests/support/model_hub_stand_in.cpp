/*
 * Serves one revision of a model repository over HTTP from memory, so a test can download from it
 * and provoke failures. Putting a file stores its bytes and registers the routes that list its
 * folder and serve its content. The handlers look files up at request time, sharing the file
 * table, the counters and the hold flag with the test under one mutex. To act in mid-download, a
 * test holds, starts the client, waits for the download, then releases.
 */
#include "support/model_hub_stand_in.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

namespace sokara::testing {

namespace {

// Lowercase hex, two digits a byte with leading zeros kept: a 20-byte SHA-1 gives 40 characters.
std::string hex_digest(const EVP_MD* md, const std::string& bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &n, md, nullptr);
  std::string hex;
  char buf[3];
  for (unsigned int i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", out[i]);
    hex += buf;
  }
  return hex;
}

}  // namespace

ModelHubStandIn::ModelHubStandIn(std::string model_id, std::string revision)
    : model_id_(std::move(model_id)), revision_(std::move(revision)) {}

// For "a/b.bin" the listing route ends in "/tree/<revision>/a"; a file without a slash uses the
// bare revision. Putting a path again clears its fault, so set faults afterwards.
void ModelHubStandIn::put(const std::string& path, std::string bytes, bool large) {
  {
    std::lock_guard lock(mu_);
    files_[path] = File{std::move(bytes), large, Fault::none};
  }
  const std::string folder = path.find('/') == std::string::npos ? "" : path.substr(0, path.rfind('/'));
  const std::string tree = "/api/models/" + model_id_ + "/tree/" + revision_ + (folder.empty() ? "" : "/" + folder);
  server_.on("GET", tree, [this, folder](const httplib::Request&, httplib::Response& res) { list(folder, res); });
  server_.on("GET", "/" + model_id_ + "/resolve/" + revision_ + "/" + path,
             [this, path](const httplib::Request&, httplib::Response& res) { serve(path, res); });
}

void ModelHubStandIn::fault(const std::string& path, Fault fault) {
  std::lock_guard lock(mu_);
  files_[path].fault = fault;
}

void ModelHubStandIn::hold() {
  std::lock_guard lock(mu_);
  holding_ = true;
}

void ModelHubStandIn::release() {
  {
    std::lock_guard lock(mu_);
    holding_ = false;
  }
  cv_.notify_all();
}

// Call hold() first: without it a download can come and go before this looks, and the wait goes
// on.
void ModelHubStandIn::wait_for_download() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return waiting_ > 0; });
}

int ModelHubStandIn::downloads(const std::string& path) const {
  std::lock_guard lock(mu_);
  auto it = downloads_.find(path);
  return it == downloads_.end() ? 0 : it->second;
}

// Lists direct children only: for the root, "a/b.bin" and "a/c.bin" give the single directory "a",
// as the set drops repeats.
void ModelHubStandIn::list(const std::string& folder, httplib::Response& res) const {
  std::lock_guard lock(mu_);
  nlohmann::json entries = nlohmann::json::array();
  std::set<std::string> folders;
  const std::string prefix = folder.empty() ? "" : folder + "/";
  for (const auto& [path, file] : files_) {
    if (!path.starts_with(prefix)) continue;
    const std::string rest = path.substr(prefix.size());
    if (rest.find('/') != std::string::npos) {
      folders.insert(prefix + rest.substr(0, rest.find('/')));
      continue;
    }
    // Git's blob id hashes this header too; the NUL is built by length because a "\0" literal
    // would append nothing.
    const std::string blob = "blob " + std::to_string(file.bytes.size()) + std::string(1, '\0') + file.bytes;
    nlohmann::json entry = {
        {"type", "file"}, {"path", path}, {"size", file.bytes.size()}, {"oid", hex_digest(EVP_sha1(), blob)}};
    if (file.large) {
      // A large file is listed by its pointer's blob id, which a client does not check; its content is checked
      // against the sha256 under "lfs".
      entry["oid"] = hex_digest(EVP_sha1(), "pointer of " + path);
      entry["size"] = 134;
      entry["lfs"] = {{"oid", hex_digest(EVP_sha256(), file.bytes)}, {"size", file.bytes.size()}, {"pointerSize", 134}};
    }
    entries.push_back(entry);
  }
  for (const std::string& f : folders)
    entries.push_back({{"type", "directory"}, {"path", f}, {"size", 0}, {"oid", std::string(40, '0')}});
  res.set_content(entries.dump(), "application/json");
}

// Counts the request before waiting, so failed downloads count too.
void ModelHubStandIn::serve(const std::string& path, httplib::Response& res) {
  std::unique_lock lock(mu_);
  ++downloads_[path];
  ++waiting_;
  cv_.notify_all();
  cv_.wait(lock, [&] { return !holding_; });
  --waiting_;
  // Copied after the hold, so a fault set meanwhile applies to this download.
  const File file = files_[path];
  lock.unlock();

  switch (file.fault) {
    case Fault::none:
      res.set_content(file.bytes, "application/octet-stream");
      return;
    case Fault::corrupted: {
      std::string bytes = file.bytes;
      // One flipped bit keeps the size right, leaving only the digest to reveal the damage.
      bytes[bytes.size() / 2] ^= 0x20;
      res.set_content(bytes, "application/octet-stream");
      return;
    }
    case Fault::longer:
      res.set_content(file.bytes + "extra", "application/octet-stream");
      return;
    case Fault::not_found:
      res.status = 404;
      res.set_content("Entry not found", "text/plain");
      return;
    case Fault::truncated: {
      // Shared with the provider, which runs after this handler returns. Of 10 announced bytes it
      // sends 5, then fails at offset 5.
      auto bytes = std::make_shared<std::string>(file.bytes);
      res.set_content_provider(bytes->size(), "application/octet-stream",
                               [bytes](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset >= bytes->size() / 2) return false;  // the connection is cut
                                 return sink.write(bytes->data() + offset, bytes->size() / 2 - offset);
                               });
      return;
    }
  }
}

}  // namespace sokara::testing
