// The invoice question: a short question in plain Vietnamese about one company's invoices, understood by fixed
// keyword tables (with and without diacritics), answered by one aggregate query (an amount, the tax or a count) over
// the invoices that count (counting.h), or, when it asks for none of these, by the invoice search over every invoice.
// Both keep to the month, quarter or year the question names (question_period.h), and the answer names it.
#pragma once

#include "core/result.h"
#include "db/pool.h"
#include "invoices/records.h"
#include "records/fields.h"

namespace sokara::invoices {

// The text of the failure envelope for a blank question.
inline constexpr const char* kEmptyQuestionText = "Vui lòng nhập nội dung cần truy vấn";

// The answer envelope of `params.question`: kind "aggregate" or "search" (keys in ascending byte order), or the
// failure envelope kEmptyQuestionText for a blank question, or the failure envelope of a period that cannot be
// answered as one (question_period). An aggregate over a named period counts the invoices dated in it and ends its
// sentence with " trong {period}" ("Tổng tiền là 4422751310 VND trên 30 hóa đơn trong tháng 11/2026."); one over a
// question that names no period counts every invoice and says so (", tính trên mọi kỳ (câu hỏi không nêu tháng, quý
// hay năm)."). A search over a named period looks for the other words within its dates (undated invoices still
// match, as in every search) and says "Tìm thấy {n} hóa đơn phù hợp trong {period}.". An aggregate that left out
// cancelled or replaced invoices of its period says so after its sentence and in the envelope's message
// (left_out_text). A database failure is the error.
Result<records::ApiReply<InvoiceQueryAnswer>> ai_query_hoa_don(db::Pool& pool, const AiQueryParams& params);

}  // namespace sokara::invoices
