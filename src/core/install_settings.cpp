/*
 * Starts from the built-in defaults and overlays the text members found in the installation file,
 * so a partial file is enough. Failures after the existence check go through one lambda that puts
 * the file's path before the detail, and the first of them ends the load without returning
 * settings.
 */
#include "core/install_settings.h"

#include <fmt/format.h>

#include <system_error>

#include "core/fs.h"
#include "core/json.h"

namespace sokara {

namespace {

constexpr const char* kFileName = "installation.json";

// Replaces `field` with the text under `key` when the key is present.
Status read_text_key(const Json& object, const char* key, std::string& field) {
  auto it = object.find(key);
  // An absent key is success and leaves the default; a null is not a string and fails, while an
  // empty string replaces the default.
  if (it == object.end()) return {};
  if (!it->is_string()) return Err::invalid_input(fmt::format("khóa \"{}\" phải là chuỗi", key));
  field = it->get<std::string>();
  return {};
}

}  // namespace

Result<InstallSettings> load_install_settings(const std::filesystem::path& resource_dir) {
  const auto path = resource_dir / kFileName;
  InstallSettings settings;
  std::error_code ec;
  // This overload returns false instead of throwing when the check itself fails, which also gives
  // the defaults.
  if (!std::filesystem::exists(path, ec)) return settings;

  const auto invalid = [&](const std::string& detail) {
    return Err::invalid_input(fmt::format("Tệp cài đặt {} không hợp lệ: {}", path.string(), detail));
  };
  auto bytes = read_file(path);
  if (!bytes) return invalid(bytes.error());
  Json doc;
  std::string parse_error;
  if (!parse_json(*bytes, doc, &parse_error)) return invalid(parse_error);
  if (!doc.is_object()) return invalid("nội dung phải là một đối tượng JSON");

  for (auto [key, field] :
       {std::pair{"service_backend_url", &settings.service_backend_url},
        std::pair{"portal_probe_url", &settings.portal_probe_url},
        std::pair{"public_probe_url", &settings.public_probe_url},
        std::pair{"zalo_default_secret", &settings.zalo_default_secret},
        std::pair{"update_pubkey", &settings.update_pubkey}, std::pair{"model_hub_url", &settings.model_hub_url},
        std::pair{"onnxruntime_library", &settings.onnxruntime_library}}) {
    // Each pair points into settings, so writing through field changes the value returned below.
    if (auto st = read_text_key(doc, key, *field); !st) return invalid(st.error());
  }
  // Callers append "/api/v1/..." to the base address.
  for (std::string* base : {&settings.service_backend_url, &settings.model_hub_url}) {
    while (!base->empty() && base->back() == '/') base->pop_back();
  }
  return settings;
}

}  // namespace sokara
