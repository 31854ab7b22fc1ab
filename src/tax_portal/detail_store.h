// Storing an invoice's detail fetched from the portal: the detail table's row (upserted) and then the invoice row's
// older copy, each statement on its own. The invoice register owns the write; the portal names it here.
#pragma once

#include "invoices/portal_detail.h"

namespace sokara::tax_portal {

using invoices::luu_chi_tiet_hoa_don;

}  // namespace sokara::tax_portal
