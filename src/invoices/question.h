// The invoice question: a short question in plain Vietnamese about one company's invoices, understood by fixed
// keyword tables (with and without diacritics), answered by one aggregate query (an amount, the tax or a count) over
// the invoices that count (counting.h), or, when it asks for none of these, by the invoice search over every invoice.
#pragma once

#include "core/result.h"
#include "db/pool.h"
#include "invoices/records.h"
#include "records/fields.h"

namespace sokara::invoices {

// The text of the failure envelope for a blank question.
inline constexpr const char* kEmptyQuestionText = "Vui lòng nhập nội dung cần truy vấn";

// The answer envelope of `params.question`: kind "aggregate" or "search" (keys in ascending byte order), or the
// failure envelope kEmptyQuestionText for a blank question. An aggregate that left out cancelled or replaced invoices
// says so after its sentence and in the envelope's message (left_out_text). A database failure is the error.
Result<records::ApiReply<InvoiceQueryAnswer>> ai_query_hoa_don(db::Pool& pool, const AiQueryParams& params);

}  // namespace sokara::invoices
