// The invoice search's scope inside the full-text index and the walk that counts and pages a scope's matches: every
// invoice's entry carries, in the column `pham_vi`, a word of its company and a word of its company and direction, so
// a search's words are intersected with one company and direction by the index itself; the matches' dates are then
// read by walking the company's own newest-first index rather than by looking each match up. Private to the invoice
// register; read-only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"

namespace sokara::invoices::detail {

// The scope word of the invoices of company `mst` (a text) in direction `loai` ("ca_hai": both directions; any other
// value the direction it must equal), as the index holds it: "c" and the hexadecimal bytes of `mst`, then for a
// direction "h" and "b" (ban_ra), "m" (mua_vao) or "x" and the hexadecimal bytes of `loai`. Only letters and digits.
std::string invoice_scope_word(const std::string& mst, const std::string& loai);

// `expression` (a full-text expression over the seven invoice columns) held to those seven columns and, when
// `narrow`, intersected with the scope word of `mst` and `loai`. The intersection steps through the scope word's whole
// list, one entry per invoice of the scope, so it is left out where it narrows nothing: `loai` "ca_hai" and every
// invoice the company's (company_alone).
std::string scoped_expression(const std::string& expression, const std::string& mst, const std::string& loai,
                              bool narrow);

// Whether every invoice of the table is company `mst`'s (two seeks in an index by company); none when it cannot be
// read.
std::optional<bool> company_alone(db::Connection& conn, const std::string& mst);

// The number of matches and the ids of the page [offset, offset + page_size) in the search's order (newest date
// first as SQLite orders `ngay_hd`, then the larger id; undated last).
struct CountedPage {
  int64_t total = 0;
  std::vector<int64_t> ids;
};

// How far the walks go before the look-ups take over. A look-up costs about twenty entries of a walk, and a walk of a
// large company's index past few matches reads many entries between them.
struct WalkLimits {
  int64_t fewest_matches = 2048;          // fewer matches are each looked up
  int64_t outside_entries_per_match = 6;  // the walk over the invoices dated outside the window
  int64_t window_entries_per_match = 10;  // the walk along the window, to the page or (narrow windows) its end
};

// The matches of `scoped` (from scoped_expression with the same `mst` and `loai`, so each is an invoice of that
// company and direction) dated in [tu_ngay, den_ngay] or
// undated, counted and paged from their ids and a walk along the company's (and direction's) date index: the count
// is the matches less those the walk finds dated outside the window, or the matches the walk finds inside it; the
// page is the first matches the walk meets inside the window. None (the caller looks each match up instead) when
// the matches are fewer than `limits` allow, when a walk would read more entries per match than they allow, or when
// a read fails, as it does on a schema without the scope column. The index is kept with the rows by the
// schema's triggers, in the same transaction, so every match is a row of the scope.
std::optional<CountedPage> walk_scoped_matches(db::Connection& conn, const std::string& scoped, const std::string& mst,
                                               const std::string& loai, const std::string& tu_ngay,
                                               const std::string& den_ngay, int64_t page_size, int64_t offset,
                                               const WalkLimits& limits = {});

}  // namespace sokara::invoices::detail
