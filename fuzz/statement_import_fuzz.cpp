// A bank statement as the import reads it: every line through the statement reader and the rows into a real,
// migrated database, as one import does.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "banking/statement_import.h"
#include "db/migrations.h"
#include "db/pool.h"

namespace {

std::shared_ptr<sokara::db::Pool> g_pool;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string folder = (std::filesystem::temp_directory_path() / "sokara-fuzz-XXXXXX").string();
  if (!::mkdtemp(folder.data())) return 0;
  auto pool = sokara::db::Pool::open(folder + "/sokara.db");
  if (!pool || !sokara::db::apply_migrations(**pool)) std::abort();
  g_pool = std::move(pool.value());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sokara;
  static int runs = 0;
  banking::ImportSaoKeInput input{.mst = "0101234567",
                                  .ngan_hang = "VCB",
                                  .so_tai_khoan = "0011",
                                  .chu_tai_khoan = "Công ty A",
                                  .csv_content = std::string(reinterpret_cast<const char*>(data), size)};
  (void)banking::ke_toan_import_sao_ke_ngan_hang(*g_pool, input);
  // The imported rows are of no further use; keep the database small.
  if (++runs % 256 == 0) {
    if (auto conn = g_pool->acquire()) (void)(*conn)->exec_script("DELETE FROM giao_dich_ngan_hang");
  }
  return 0;
}
