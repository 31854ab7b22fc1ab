// One stored invoice from the e-invoice portal: its detail (from the local cache, from the running backfill after
// putting it first, or fetched over a session of its own and cached) and its signed XML written to the data
// folder's "xml" folder under a name made only of safe characters, the path recorded on the invoice.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/result.h"
#include "db/app_state.h"
#include "invoices/records.h"
#include "records/api_response.h"
#include "records/fields.h"
#include "tax_portal/portal_env.h"
#include "tax_portal/records.h"

namespace sokara::tax_portal {

// How long the detail command waits for the running backfill to fetch the invoice, and how often it looks.
inline constexpr std::chrono::milliseconds kChoBackfillToiDa{120000};
inline constexpr std::chrono::milliseconds kChoBackfillMoiLan{250};

// The XML file name of an invoice: seller's tax code (ASCII letters, digits, "-"), symbol and number (ASCII letters,
// digits), every other character one "_", joined by "_", then ".xml". Never names a folder.
std::string invoice_xml_file_name(const invoices::HoaDon& hoa_don);

// lay_chi_tiet_hoa_don_gdt: the detail with source "cache" or "gdt"; an expired portal session is the failure reply
// with its advice; every other failure is the error text.
Result<records::ApiReply<PortalInvoiceDetail>> lay_chi_tiet_hoa_don_gdt(const PortalEnv& env, const AppState& state,
                                                                        int64_t id);

// export_xml_hoa_don_gdt: {"file_path"} of the written file; every failure is the error text.
Result<records::ApiReply<SavedFilePath>> export_xml_hoa_don_gdt(const PortalEnv& env, const AppState& state,
                                                                int64_t id);

}  // namespace sokara::tax_portal
