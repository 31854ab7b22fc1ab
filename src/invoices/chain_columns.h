// The invoice rows' hash-chain columns (prev_hash, row_hash) as the invoice chain reads and writes them: a company's
// rows in chain order with what their hashes cover, the new links of some rows written in one statement, and whether
// any of some rows is sealed. The chain's rules live with the chain (audit/invoice_chain.h); this is its storage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "core/result.h"
#include "db/sqlite.h"
#include "invoices/columns.h"

namespace sokara::invoices {

// One invoice row of the chain: what its hash covers and its stored links (none while unsealed).
struct ChainRow {
  int64_t id = 0;
  std::string so_hd;
  std::string ky_hieu_hd;
  double tong_tien = 0;
  std::optional<std::string> prev_hash;
  std::optional<std::string> row_hash;
  static constexpr const char* kRecordName = "ChainRow";
  static auto fields() {
    using R = ChainRow;
    return std::make_tuple(col::id(&R::id), col::so_hd(&R::so_hd), col::ky_hieu_hd(&R::ky_hieu_hd),
                           col::tong_tien(&R::tong_tien), col::prev_hash(&R::prev_hash), col::row_hash(&R::row_hash));
  }
  bool sealed() const { return prev_hash && row_hash; }
};

// The rows of company `mst_cty` in chain order: ngay_hd ascending (undated first), then id. A row whose columns do
// not read as the record fails the read with the database's error.
Result<std::vector<ChainRow>> read_chain_rows(db::Connection& conn, std::string_view mst_cty);

// The new links of one row.
struct ChainLink {
  int64_t id = 0;
  std::string prev_hash;
  std::string row_hash;
};

// Stores every link of `links` in one statement (the search index's update trigger then runs as one batch); nothing
// to store writes nothing.
Status write_chain_links(db::Connection& conn, const std::vector<ChainLink>& links);

// Whether any of the rows `ids` belongs to company `mst_cty` and is sealed.
Result<bool> any_chain_row_sealed(db::Connection& conn, std::string_view mst_cty,
                                  const std::unordered_set<int64_t>& ids);

}  // namespace sokara::invoices
