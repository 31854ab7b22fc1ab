// Fills a database with generated invoices: N companies with their sales and purchase invoices, the same rows for
// the same seed. Creates and migrates the database when it does not exist yet.
//
//   gen_invoices --db PATH [--companies 1] [--invoices 1000] [--seed 1] [--from 2023-01-01] [--to 2024-12-31]
//                [--undated 0.0] [--detail 1.0] [--partners 400] [--lines N]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/migrations.h"
#include "db/pool.h"
#include "support/invoice_data.h"

namespace {

// Returns 2 so that callers can write `return usage()`, and so that a bad command line differs
// from a failure while running, which gives 1.
int usage() {
  std::fprintf(stderr,
               "cách dùng: gen_invoices --db ĐƯỜNG_DẪN [--companies N] [--invoices N] [--seed S] [--from YYYY-MM-DD] "
               "[--to YYYY-MM-DD] [--undated TỈ_LỆ] [--detail TỈ_LỆ] [--partners N] [--lines N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  sokara::testing::InvoiceDataOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string key = argv[i];
    // Each option needs a value, so a key standing last on the command line ends in the usage
    // text, whichever key it is.
    if (i + 1 >= argc) return usage();
    // Advancing i here consumes the value, so the loop moves on by pairs. An option given twice
    // keeps its last value.
    const std::string value = argv[++i];
    if (key == "--db") {
      path = value;
    } else if (key == "--companies") {
      options.companies = std::atoi(value.c_str());
    } else if (key == "--invoices") {
      options.invoices_per_company = std::atoll(value.c_str());
    } else if (key == "--seed") {
      options.seed = std::strtoull(value.c_str(), nullptr, 10);
    } else if (key == "--from") {
      options.from = value;
    } else if (key == "--to") {
      options.to = value;
    } else if (key == "--undated") {
      options.undated_share = std::atof(value.c_str());
    } else if (key == "--detail") {
      options.detail_share = std::atof(value.c_str());
    } else if (key == "--lines") {
      options.goods_lines = std::atoi(value.c_str());
    } else if (key == "--partners") {
      options.partners = std::atoi(value.c_str());
    } else {
      return usage();
    }
  }
  // The database path is the one required option; the others keep the defaults of
  // InvoiceDataOptions when left out.
  if (path.empty()) return usage();

  auto pool = sokara::db::Pool::open(path);
  if (!pool) {
    std::fprintf(stderr, "không mở được cơ sở dữ liệu: %s\n", pool.error().c_str());
    return 1;
  }
  // The schema has to be in place before the generator writes rows, so this runs ahead of taking
  // the connection.
  if (auto st = sokara::db::apply_migrations(**pool); !st) {
    std::fprintf(stderr, "không tạo được lược đồ: %s\n", st.error().c_str());
    return 1;
  }
  options.bulk = true;
  const int64_t total = options.invoices_per_company * options.companies;
  // Reports at multiples of 100,000 and at the final count: for a total of 250,000, that means
  // 100,000, 200,000 and 250,000. The carriage return redraws the same terminal line.
  options.progress = [total](int64_t written) {
    if (written % 100000 == 0 || written == total) {
      std::fprintf(stderr, "\rđã ghi %lld/%lld hóa đơn", static_cast<long long>(written),
                   static_cast<long long>(total));
    }
  };
  auto conn = (*pool)->acquire();
  if (!conn) {
    std::fprintf(stderr, "không lấy được kết nối: %s\n", conn.error().c_str());
    return 1;
  }
  auto companies = sokara::testing::generate_invoices(**conn, options);
  // Ends the progress line before the result is checked, so that an error message starts on a line
  // of its own.
  std::fprintf(stderr, "\n");
  if (!companies) {
    std::fprintf(stderr, "không ghi được dữ liệu: %s\n", companies.error().c_str());
    return 1;
  }
  // Only these tab-separated rows go to standard output; progress and errors use stderr, so the
  // list can be piped.
  for (const auto& c : *companies) std::printf("%s\t%s\n", c.mst.c_str(), c.ten.c_str());
  return 0;
}
