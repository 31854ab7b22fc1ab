// Where and how a dossier's file is kept: one folder per company under "ho-so-thue-dien-tu" in the data folder, the
// portal's file name made safe, the content decoded as strict base64, and the path recorded on the dossier's row.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/app_state.h"

namespace sokara::tax_dossiers {

inline constexpr const char* kDossierFolder = "ho-so-thue-dien-tu";
inline constexpr const char* kDefaultFileName = "ho-so.zip";
inline constexpr const char* kBadContent = "File tải về không hợp lệ: ";
inline constexpr const char* kBadFileName = "Tên file tải về không hợp lệ: ";

// The proposed name with each of < > : " / \ | ? * replaced by "_"; nothing else changes.
std::string ten_file_ho_so(std::string_view proposed);

// The company's folder name: every character but an ASCII letter or digit becomes one "_".
std::string company_folder_name(std::string_view mst);

// The data folder's dossier folder of the company `mst`.
std::filesystem::path company_dossier_folder(const std::filesystem::path& data_dir, std::string_view mst);

// Saves the file of dossier `ma_ho_so` of company `mst`: decodes `bytes_base64` (canonical base64 only), cleans
// `file_name` with ten_file_ho_so and refuses an empty name, ".", ".." or one with a control character, creates
// the company folder, replaces the file there whole and records its path in `file_path` of the row (if any).
// Returns the full path. Fails with kBadContent or kBadFileName and the reason (nothing written), the system's
// text, or the database error's text (the file then stays).
Result<std::string> luu_file_ho_so(const AppState& state, const std::string& mst, const std::string& ma_ho_so,
                                   std::string_view bytes_base64, std::string_view file_name);

}  // namespace sokara::tax_dossiers
