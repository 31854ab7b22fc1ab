// The company registry (`cau_hinh_cong_ty`): saving a company with its portal password encrypted, listing the
// companies, and deleting a company together with its books, stock notes, invoices, bank lines and synchronisation
// state; its tax-filing dossiers, posting rules, learned postings, signing tokens and audit trail stay.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "books/records.h"
#include "core/result.h"
#include "db/app_state.h"
#include "records/fields.h"

namespace sokara::books {

// Saves the company `mst` (stored as passed: the argument reader gives it without the white space around it) with
// `mat_khau` encrypted under the app key (the key's lock is held from the encryption until the row is written). A new
// tax code gets a new row; a known one is updated in place (name, password, active again; its id, creation time and
// accounting regime stay, and its storage folder stays when `thu_muc_luu` is absent). Answers the row id as decimal
// text and "Đã lưu cấu hình cho {ten_cty}". Cipher and database failures are the error; nothing is written then.
Result<records::ApiReply<std::string>> luu_cau_hinh(const AppState& state, const std::string& ten_cty,
                                                    const std::string& mst, const std::string& mat_khau,
                                                    const std::optional<std::string>& thu_muc_luu);

// The companies as `CauHinhCongTy`: the active ones by name, or with `include_inactive` every one, active first.
Result<records::ApiReply<std::vector<CauHinhCongTy>>> lay_danh_sach_cong_ty(const AppState& state,
                                                                            bool include_inactive);

// Deletes the company `mst` (the one stored under exactly that text, as an earlier build may have kept a code with
// white space; else the one of `mst` trimmed of Unicode white space) with all its rows of the books, stock notes,
// invoices, bank lines and synchronisation in one transaction, and no row of another company (its tax-filing
// dossiers, posting rules, learned postings, signing tokens and audit rows stay, as do downloaded dossier files on
// disk), stops a running invoice-detail backfill of that company, then removes its portal session files. Answers
// {deleted: counts per table, mst: the code deleted} with "Đã xóa công ty và dữ liệu liên quan"; "Thiếu MST" for a
// blank code and "Không tìm thấy công ty để xóa" (nothing deleted) for an unknown one. Database failures are the error.
Result<records::ApiReply<CompanyDeletion>> xoa_cong_ty_va_du_lieu(const AppState& state, const std::string& mst);

}  // namespace sokara::books
