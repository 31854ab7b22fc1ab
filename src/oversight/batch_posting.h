// Posting over several companies: every counted invoice of each company (invoices/counting.h) that the books do not
// hold whole gets, through the books' one posting step (books/invoice_booking.h), what it lacks of one voucher with
// fixed journal lines on the accounts of the company's regime (books/standard_chart.h posting_account: a purchase
// 156 and 1331 against 331, a sale 131 against 5111 and 33311; the value line whenever there is a value and the VAT
// line whenever there is VAT, a negative one of an adjusting invoice included; the 131 and 331 lines naming the
// counterparty), source "batch_multi_mst". Each company is posted in one transaction and each invoice
// inside a savepoint of its own, so a voucher is kept only with all its lines; invoices dated in a locked period are
// left unposted and counted. An invoice the books cannot take as it stands (an amount not in whole đồng, a line the
// voucher writer refuses) is left unposted and named in its company's message, which also names the invoices whose
// booking differs from them and how many invoices were left out and why.
#pragma once

#include <string>
#include <vector>

#include "books/invoice_booking.h"
#include "books/records.h"
#include "books/standard_chart.h"
#include "core/clock.h"
#include "core/result.h"
#include "db/pool.h"
#include "invoices/posting_reads.h"
#include "oversight/records.h"

namespace sokara::oversight {

// The voucher and lines the batch writes for one invoice of a company on `regime`; an invoice without a date takes
// `today` ("YYYY-MM-DD").
struct BatchVoucher {
  std::string so_ct;
  std::string ngay_ct;
  std::string loai_ct;
  std::string dien_giai;
  std::vector<books::BookingLine> lines;
};
BatchVoucher batch_voucher(const invoices::InvoiceToPost& invoice, const std::string& today, books::Regime regime);

// Posts the companies of `mst_list` in list order (a code given twice is processed twice). The error: a company's
// transaction could not be begun or committed (the database's text); companies committed before keep their vouchers.
Result<KetQuaBatch> service_hub_chay_batch_hach_toan(db::Pool& pool, const std::vector<std::string>& mst_list,
                                                     const Clock& clock);

// The company name of a batch result: the registry's (an empty one kept), or the tax code when there is no row.
std::string batch_company_name(db::Pool& pool, const std::string& mst);

// The run's totals and finishing time from the companies' results.
KetQuaBatch batch_result(std::vector<KetQuaBatchMst> companies, const Clock& clock);

}  // namespace sokara::oversight
