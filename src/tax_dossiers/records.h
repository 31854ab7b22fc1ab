// Records of the tax e-portal dossiers: the command arguments, the portal's search list, and one stored dossier as the
// list returns it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json.h"
#include "dispatch/common_args.h"
#include "records/fields.h"

namespace sokara::tax_dossiers {

struct HoSoArgs {
  std::string mst;
  std::string maHoSo;
  static auto fields() {
    return std::make_tuple(records::field("mst", &HoSoArgs::mst, records::tax_code()),
                           records::field("maHoSo", &HoSoArgs::maHoSo));
  }
};

struct PathArgs {
  std::string path;
  static auto fields() { return std::make_tuple(records::field("path", &PathArgs::path)); }
};

// The data of the sidecar's "tax_search" reply: the dossiers as the portal listed them (kept as they came) and the
// sidecar's own counts. Read in the object form or the array form, whose last three counts may be left off.
struct PortalSearchResult {
  std::vector<Json> items;
  int64_t total = 0;
  int64_t enriched = 0;
  int64_t validated = 0;
  int64_t downloaded = 0;
  static constexpr const char* kRecordName = "PortalSearchResult";
  static constexpr size_t kOptionalTail = 3;
  static auto fields() {
    using records::field;
    using P = PortalSearchResult;
    return std::make_tuple(field("items", &P::items), field("total", &P::total),
                           field("enriched", &P::enriched).defaults(0), field("validated", &P::validated).defaults(0),
                           field("downloaded", &P::downloaded).defaults(0));
  }
};

// `thue_dien_tu_tim_kiem` (keys in byte order): the sidecar's counts, the dossiers as the portal listed them, and
// how many rows and attached files the search stored.
struct DossierSearchResult {
  int64_t downloaded = 0;
  int64_t enriched = 0;
  int64_t files_saved = 0;
  std::vector<Json> items{};
  int64_t saved = 0;
  int64_t total = 0;
  int64_t validated = 0;
  static constexpr const char* kRecordName = "DossierSearchResult";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    using K = DossierSearchResult;
    return std::make_tuple(field("downloaded", &K::downloaded), field("enriched", &K::enriched),
                           field("files_saved", &K::files_saved), field("items", &K::items), field("saved", &K::saved),
                           field("total", &K::total), field("validated", &K::validated));
  }
};

// `thue_dien_tu_tai_ho_so`: where the dossier's file was saved.
struct DossierFile {
  std::string file_path{};
  static constexpr const char* kRecordName = "DossierFile";
  static auto fields() { return std::make_tuple(records::field("file_path", &DossierFile::file_path)); }
};

// `thue_dien_tu_mo_file`: the path shown, as the call gave it without its surrounding blanks.
struct OpenedPath {
  std::string opened{};
  static constexpr const char* kRecordName = "OpenedPath";
  static auto fields() { return std::make_tuple(records::field("opened", &OpenedPath::opened)); }
};

// One row of `ho_so_thue_dien_tu` without its page text and creation time; the two JSON columns stay the stored
// texts, and `synced_at` is the stored time stamp as SQLite wrote it (UTC, a blank between date and time).
struct HoSoThueDienTu {
  int64_t id = 0;
  std::string mst_cty;
  std::string ma_ho_so;
  std::optional<std::string> ten_tthc;
  std::optional<std::string> to_khai;
  std::optional<std::string> ky_tinh_thue;
  std::optional<std::string> loai_to_khai;
  std::optional<std::string> lan_nop_bo_sung;
  std::optional<std::string> lan_nop;
  std::optional<std::string> co_quan_tiep_nhan;
  std::optional<std::string> ngay_nop;
  std::optional<std::string> trang_thai;
  std::optional<std::string> ho_so_dinh_kem;
  std::optional<std::string> chi_tiet_json;
  std::optional<std::string> tien_trinh_json;
  std::optional<std::string> file_path;
  std::string synced_at;
  static constexpr const char* kRecordName = "HoSoThueDienTu";
  static auto fields() {
    using records::field;
    using H = HoSoThueDienTu;
    return std::make_tuple(field("id", &H::id), field("mst_cty", &H::mst_cty, records::tax_code()),
                           field("ma_ho_so", &H::ma_ho_so), field("ten_tthc", &H::ten_tthc),
                           field("to_khai", &H::to_khai), field("ky_tinh_thue", &H::ky_tinh_thue),
                           field("loai_to_khai", &H::loai_to_khai), field("lan_nop_bo_sung", &H::lan_nop_bo_sung),
                           field("lan_nop", &H::lan_nop), field("co_quan_tiep_nhan", &H::co_quan_tiep_nhan),
                           field("ngay_nop", &H::ngay_nop), field("trang_thai", &H::trang_thai),
                           field("ho_so_dinh_kem", &H::ho_so_dinh_kem), field("chi_tiet_json", &H::chi_tiet_json),
                           field("tien_trinh_json", &H::tien_trinh_json), field("file_path", &H::file_path),
                           field("synced_at", &H::synced_at));
  }
};

}  // namespace sokara::tax_dossiers
