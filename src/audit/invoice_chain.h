// The hash chain over each company's invoice rows in hoa_don: every row keeps the hash of the row before it
// (prev_hash) and its own (row_hash), so an amount, number or series changed outside Sokara, or a row deleted from the
// chain or moved within it, shows as a broken link or a mismatched hash.
//
// Chain order is ngay_hd ascending (rows without a date first), then id. A row whose prev_hash or row_hash is NULL is
// unsealed: a row stored since the last check, which the next check seals. Only this module decides the two columns;
// the invoice register stores them (invoices/chain_columns.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "audit/records.h"
#include "core/result.h"
#include "db/pool.h"
#include "db/sqlite.h"

namespace sokara::audit {

// The first part of every hashed text, and the link of the first row. Sealed chains verify only with these very
// values, so they are the same in every installation and every version: never change them.
inline constexpr std::string_view kInvoiceChainLabel = "SOKARA-HD-CHAIN";
inline constexpr std::string_view kInvoiceChainStart = "SOKARA-HD-GENESIS";

// SHA-256, as 64 lower-case hex digits, of the label, id in decimal, so_hd, ky_hieu_hd, tong_tien with two decimals
// (no grouping; rounded to nearest; a value that rounds to zero is "0.00"), the company's tax code and the previous
// row's hash, joined by "|" with nothing escaped or trimmed.
std::string invoice_row_hash(int64_t id, std::string_view so_hd, std::string_view ky_hieu_hd, double tong_tien,
                             std::string_view mst_cty, std::string_view prev_hash);

// Checks the chain of company `mst_cty`. Every sealed row is checked, those after an unsealed row included: its link
// against the row_hash of the sealed row before it (unsealed rows carry no link and are passed over) and its hash
// recomputed with the expected link. A discrepancy gives hop_le false with one message per broken link or hash in
// chain order, and nothing is written. Without one, a chain with unsealed rows is sealed again from the start (rows
// already right are left alone) in one transaction that reads and checks the rows once more first; so a change made
// outside Sokara is never sealed over. Fails with the database's error (also for a row whose columns cannot be read).
Result<KetQuaKiemTraToanVen> check_invoice_chain(db::Pool& pool, std::string_view mst_cty);

// Keeps the chain of company `mst_cty` sealed after Sokara itself wrote invoice rows, so that its own writes are
// never reported as changes made outside it. Every writer of hoa_don calls it after a write that may change so_hd,
// ky_hieu_hd, tong_tien or ngay_hd of an existing row (the upsert of a downloaded invoice), with the ids of the rows
// written, on the connection that wrote them: inside the writer's transaction when one is open (the rows and their
// hashes then change together, unseen by a check in between), else in a transaction of its own.
//
// The written rows are taken as Sokara's own. The other sealed rows are checked as check_invoice_chain does, where a
// link through a written row, also where it stood before its date changed, counts as intact. Then the sealed rows are
// sealed again in chain order, but a broken link or hash found among the other rows is kept as it is, so the next
// check reports exactly the changes made outside Sokara. Inserted rows stay unsealed for the next check; passing
// their ids is harmless. Deleting single rows is not covered: a row deleted from the middle reads as tampering
// (deleting every row of a company leaves no chain). Fails with the database's error; nothing is written then.
Status reseal_invoice_chain(db::Connection& conn, std::string_view mst_cty, std::span<const int64_t> written_ids);

}  // namespace sokara::audit
