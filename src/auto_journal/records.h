// Argument records of auto journal commands, declared once: the reader checks calls against them and the bodies read
// them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json.h"
#include "records/fields.h"

namespace sokara::auto_journal {

using records::date;
using records::field;

struct SaveRuleParams {
  std::optional<int64_t> id;
  std::string mst_cty;
  std::string keyword;
  std::optional<std::string> match_type;
  std::string tk_no;
  std::optional<std::string> tk_co;
  std::optional<std::string> ghi_chu;
  std::optional<int64_t> priority;
  static constexpr const char* kRecordName = "SaveRuleParams";
  static auto fields() {
    return std::make_tuple(field("id", &SaveRuleParams::id), field("mst_cty", &SaveRuleParams::mst_cty),
                           field("keyword", &SaveRuleParams::keyword), field("match_type", &SaveRuleParams::match_type),
                           field("tk_no", &SaveRuleParams::tk_no), field("tk_co", &SaveRuleParams::tk_co),
                           field("ghi_chu", &SaveRuleParams::ghi_chu), field("priority", &SaveRuleParams::priority));
  }
};

// Read back exactly as the preview wrote it: every key required, so an edited line cannot lose one silently.
struct PreviewJournalLine {
  std::string id;
  int64_t hd_id;
  std::string so_hd;
  std::string ky_hieu_hd;
  std::string ngay_hd;
  std::string mst_doi_tac;
  std::string ten_doi_tac;
  std::string ten_hang;
  std::string dvt;
  double so_luong;
  double don_gia;
  double tien_hang;
  double tien_thue;
  std::string thue_suat;
  std::string tk_no;
  std::string tk_co;
  std::string tk_thue;
  std::string confidence;
  std::string match_source;
  std::string dien_giai;
  static constexpr const char* kRecordName = "PreviewJournalLine";
  static auto fields() {
    return std::make_tuple(
        field("id", &PreviewJournalLine::id), field("hd_id", &PreviewJournalLine::hd_id),
        field("so_hd", &PreviewJournalLine::so_hd), field("ky_hieu_hd", &PreviewJournalLine::ky_hieu_hd),
        field("ngay_hd", &PreviewJournalLine::ngay_hd), field("mst_doi_tac", &PreviewJournalLine::mst_doi_tac),
        field("ten_doi_tac", &PreviewJournalLine::ten_doi_tac), field("ten_hang", &PreviewJournalLine::ten_hang),
        field("dvt", &PreviewJournalLine::dvt), field("so_luong", &PreviewJournalLine::so_luong),
        field("don_gia", &PreviewJournalLine::don_gia), field("tien_hang", &PreviewJournalLine::tien_hang),
        field("tien_thue", &PreviewJournalLine::tien_thue), field("thue_suat", &PreviewJournalLine::thue_suat),
        field("tk_no", &PreviewJournalLine::tk_no), field("tk_co", &PreviewJournalLine::tk_co),
        field("tk_thue", &PreviewJournalLine::tk_thue), field("confidence", &PreviewJournalLine::confidence),
        field("match_source", &PreviewJournalLine::match_source), field("dien_giai", &PreviewJournalLine::dien_giai));
  }
};

struct ConfirmJournalParams {
  std::string mst;
  std::string chieu;
  std::vector<PreviewJournalLine> lines;
  static constexpr const char* kRecordName = "ConfirmJournalParams";
  static auto fields() {
    return std::make_tuple(field("mst", &ConfirmJournalParams::mst), field("chieu", &ConfirmJournalParams::chieu),
                           field("lines", &ConfirmJournalParams::lines));
  }
};

}  // namespace sokara::auto_journal
