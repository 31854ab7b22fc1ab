#include "tax_dossiers/dossier_file.h"

#include <system_error>

#include "core/base64.h"
#include "core/fs.h"
#include "core/json.h"
#include "core/utf8.h"

namespace sokara::tax_dossiers {

namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// A name that would leave the company folder, name the folder itself or hide characters a file manager shows
// badly is refused rather than changed.
Status check_file_name(std::string_view name) {
  bool usable = !name.empty() && name != "." && name != "..";
  for (std::size_t pos = 0; usable && pos < name.size();) {
    const Utf8Char c = utf8_decode_at(name, pos);
    usable = c.valid && !is_control(c.value);
    pos += c.length;
  }
  if (usable) return Status::Ok();
  // Shown as a JSON text, so a control character can neither break a log line nor hide in the message.
  return Err::invalid_input(std::string(kBadFileName) + write_json(Json(clip_utf8(name))));
}

}  // namespace

std::string ten_file_ho_so(std::string_view proposed) {
  std::string out(proposed);
  for (char& c : out) {
    switch (c) {
      case '<':
      case '>':
      case ':':
      case '"':
      case '/':
      case '\\':
      case '|':
      case '?':
      case '*':
        c = '_';
        break;
      default:
        break;
    }
  }
  return out;
}

std::string company_folder_name(std::string_view mst) {
  std::string out;
  for (std::string_view ch : utf8_chars(mst)) {
    const char c = ch.front();
    const bool keep = ch.size() == 1 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
    out += keep ? c : '_';
  }
  return out;
}

std::filesystem::path company_dossier_folder(const std::filesystem::path& data_dir, std::string_view mst) {
  return data_dir / kDossierFolder / company_folder_name(mst);
}

Result<std::string> luu_file_ho_so(const AppState& state, const std::string& mst, const std::string& ma_ho_so,
                                   std::string_view bytes_base64, std::string_view file_name) {
  auto bytes = base64_decode(bytes_base64);
  if (!bytes) return Err::invalid_input(kBadContent + bytes.error());
  const std::string name = ten_file_ho_so(file_name);
  if (auto ok = check_file_name(name); !ok) return ok.err();

  const auto folder = company_dossier_folder(state.data_dir, mst);
  if (auto made = create_private_folders(folder); !made) return made.err();
  const auto file = folder / name;
  if (auto written = write_file_atomic(file, *bytes); !written) return written.err();

  // The path as text, with U+FFFD in place of bytes that are not UTF-8.
  const std::string path = replace_invalid_utf8(file.string());
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  auto updated =
      (*conn)->execute("UPDATE ho_so_thue_dien_tu SET file_path=? WHERE mst_cty=? AND ma_ho_so=?", path, mst, ma_ho_so);
  if (!updated) return updated.err();
  return path;
}

}  // namespace sokara::tax_dossiers
