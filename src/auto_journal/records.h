// Records of the auto-journal, declared once: the argument records the reader checks calls against, the keyword rule
// and the proposed line as the front end receives them, and a learned posting as matching uses it.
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
    return std::make_tuple(field("id", &SaveRuleParams::id),
                           field("mst_cty", &SaveRuleParams::mst_cty, records::tax_code()),
                           field("keyword", &SaveRuleParams::keyword, records::name_text()),
                           field("match_type", &SaveRuleParams::match_type, records::code_text()),
                           field("tk_no", &SaveRuleParams::tk_no, records::number_text()),
                           field("tk_co", &SaveRuleParams::tk_co, records::number_text()),
                           field("ghi_chu", &SaveRuleParams::ghi_chu, records::description_text()),
                           field("priority", &SaveRuleParams::priority));
  }
};

// One keyword rule as stored; `mst_cty` "" marks a rule of every company. `created_at` is passed on as the database
// stored it ("YYYY-MM-DD HH:MM:SS"), not as a record date-time.
struct AutoJournalRule {
  int64_t id = 0;
  std::string mst_cty;
  std::string keyword;
  std::string match_type;
  std::string tk_no;
  std::string tk_co;
  std::optional<std::string> ghi_chu;
  int64_t priority = 0;
  std::optional<std::string> created_at;
  static constexpr const char* kRecordName = "AutoJournalRule";
  static auto fields() {
    return std::make_tuple(
        field("id", &AutoJournalRule::id), field("mst_cty", &AutoJournalRule::mst_cty, records::tax_code()),
        field("keyword", &AutoJournalRule::keyword), field("match_type", &AutoJournalRule::match_type),
        field("tk_no", &AutoJournalRule::tk_no), field("tk_co", &AutoJournalRule::tk_co),
        field("ghi_chu", &AutoJournalRule::ghi_chu), field("priority", &AutoJournalRule::priority),
        field("created_at", &AutoJournalRule::created_at));
  }
};

// One learned posting as matching uses it: the accounts last posted for a partner and an item name (trimmed and
// lower-cased).
struct AutoJournalMemory {
  std::string mst_doi_tac;
  std::string ten_hang_hoa;
  std::string tk_no;
  std::string tk_co;
  int64_t count_used = 1;
  static constexpr const char* kRecordName = "AutoJournalMemory";
  static auto fields() {
    return std::make_tuple(field("mst_doi_tac", &AutoJournalMemory::mst_doi_tac, records::tax_code()),
                           field("ten_hang_hoa", &AutoJournalMemory::ten_hang_hoa),
                           field("tk_no", &AutoJournalMemory::tk_no), field("tk_co", &AutoJournalMemory::tk_co),
                           field("count_used", &AutoJournalMemory::count_used));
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
        field("ngay_hd", &PreviewJournalLine::ngay_hd, records::date()),
        field("mst_doi_tac", &PreviewJournalLine::mst_doi_tac, records::tax_code()),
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
    return std::make_tuple(field("mst", &ConfirmJournalParams::mst, records::tax_code()),
                           field("chieu", &ConfirmJournalParams::chieu), field("lines", &ConfirmJournalParams::lines));
  }
};

// `ke_toan_confirm_auto_journal`: the journal lines and vouchers one posting wrote.
struct JournalPosting {
  int64_t created_but_toan = 0;
  int64_t created_chung_tu = 0;
  static constexpr const char* kRecordName = "JournalPosting";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    return std::make_tuple(field("created_but_toan", &JournalPosting::created_but_toan),
                           field("created_chung_tu", &JournalPosting::created_chung_tu));
  }
};

}  // namespace sokara::auto_journal
