#include "reports/commands.h"

#include "dispatch/declare.h"
#include "invoices/records.h"

namespace sokara::reports {

using records::boolean;
using records::date;
using records::int32;
using records::integer;
using records::list_of;
using records::text;
using records::u32;

std::vector<CommandEntry> commands() {
  return {
      pending("export_excel", {record_arg<invoices::TimKiemHoaDon>("params"), arg("duongDanLuu", text())}),
      pending("export_excel_template", {record_arg<invoices::TimKiemHoaDon>("params"), arg("duongDanThuMuc", text())}),
      pending("thong_ke", {arg("mst", text()), arg("nam", int32())}),
  };
}

}  // namespace sokara::reports
