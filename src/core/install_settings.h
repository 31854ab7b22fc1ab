// Settings supplied with the installation (resources/installation.json): outside addresses and defaults that
// tests and offline users point elsewhere. Read once at start; read-only afterwards.
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"

namespace sokara {

struct InstallSettings {
  // Base address of the service backend: scheme and host, no path, no trailing "/".
  std::string service_backend_url = "https://api.sokara.vn";
  // Connectivity probes, tried in this order.
  std::string portal_probe_url = "https://hoadondientu.gdt.gov.vn/";
  std::string public_probe_url = "https://connectivitycheck.gstatic.com/generate_204";
  // Secret sent to the Zalo webhook when neither the request nor the environment gives one.
  std::string zalo_default_secret;
  // The base64 text of the minisign public-key file that signs the updater's packages (the feed itself is on the
  // service backend). Empty: the updater is not set up.
  std::string update_pubkey;
  // The model hub the local embedding model is downloaded from: scheme and host, no trailing "/".
  std::string model_hub_url = "https://huggingface.co";
  // The ONNX Runtime library that runs the model (a path, or a file name the system's loader looks up). Empty:
  // the library the build was set up with, then the system's libonnxruntime.so.1.
  std::string onnxruntime_library;
};

// Reads `installation.json` from the resource folder. A missing file gives the defaults; each key present replaces
// its default. A file that is not a JSON object, or a key of the wrong type, is an error naming the file.
Result<InstallSettings> load_install_settings(const std::filesystem::path& resource_dir);

}  // namespace sokara
