// The write-ahead index made immutable under open connections: every save after it either was saved or says why in
// Vietnamese, the process lives on, and a fresh start of a copy of the files has every save that was reported done.
// A SIGBUS that is not the index's still ends the process as before.
#include "db/wal_index_guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "db/pool.h"
#include "db/sqlite.h"
#include "support/disk_states.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::db {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIndexText = "Không ghi được tệp chỉ mục nhật ký (-shm) của cơ sở dữ liệu";

int64_t count_rows(Connection& conn) {
  auto stmt = conn.prepare("SELECT COUNT(*) FROM so_cai");
  if (!stmt) return -1;
  auto row = stmt->step();
  return row.ok() && *row ? stmt->column_int64(0) : -1;
}

TEST(WalIndexGuard, AnIndexMadeImmutableRefusesCleanlyAndLosesNothingReportedSaved) {
  testing::TempDir tmp;
  if (auto why = testing::immutable_unsupported(tmp.path()); !why.empty()) GTEST_SKIP() << why;
  const std::string path = (tmp.path() / "sokara.db").string();
  auto pool = Pool::open(path, PoolOptions{.sync_every_commit = true});
  ASSERT_OK(pool);
  int64_t saved = 0;
  int refused = 0;
  const auto save = [&](int n) {
    auto conn = (*pool)->acquire();
    ASSERT_OK(conn);
    auto st = (*conn)->execute("INSERT INTO so_cai (so_ct, so_tien) VALUES (?, ?)", "PKT" + std::to_string(n),
                               int64_t{1000} * n);
    if (st) {
      ++saved;
    } else {
      ++refused;
      EXPECT_NE(st.error().find(kIndexText), std::string::npos) << st.error();
    }
  };
  {
    auto conn = (*pool)->acquire();
    ASSERT_OK(conn);
    ASSERT_TRUE((*conn)->exec_script("CREATE TABLE so_cai(so_ct TEXT, so_tien INTEGER)"));
  }
  for (int n = 0; n < 20; ++n) save(n);
  ASSERT_EQ(saved, 20);
  EXPECT_FALSE(wal_index_failed(path));

  testing::ImmutableFile frozen(path + "-shm");
  ASSERT_EQ(frozen.error(), "");
  for (int n = 20; n < 60; ++n) save(n);
  EXPECT_GT(refused, 0);
  EXPECT_TRUE(wal_index_failed(path));
  {
    // Reads are refused too: they also write into the index.
    auto conn = (*pool)->acquire();
    ASSERT_OK(conn);
    auto stmt = (*conn)->prepare("SELECT COUNT(*) FROM so_cai");
    ASSERT_OK(stmt);
    auto row = stmt->step();
    ASSERT_FALSE(row.ok());
    EXPECT_NE(row.error().find(kIndexText), std::string::npos) << row.error();
  }
  frozen.clear();

  // The next start, as another process makes it: the database and its log, without the index.
  const fs::path next = tmp.path() / "next";
  fs::create_directories(next);
  fs::copy_file(path, next / "sokara.db");
  fs::copy_file(path + "-wal", next / "sokara.db-wal");
  auto reopened = Connection::open((next / "sokara.db").string());
  ASSERT_OK(reopened);
  EXPECT_EQ(count_rows(*reopened), saved) << "every save reported done is there, and no other";
  auto check = reopened->prepare("PRAGMA integrity_check");
  ASSERT_OK(check);
  ASSERT_TRUE(check->step().value());
  EXPECT_EQ(check->column_text(0), "ok");
}

// Whether a child ended the way the handler from before ends it: killed by the signal, or (under a sanitizer, whose
// handler reports the fault) made to exit with an error, never past the faulting write.
bool ended_by_the_fault(int status) {
  return (WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

// A mapped file cut short under its mapping, and a SIGBUS sent by another process: neither is the index's, and each
// ends the process as it would without the guard.
TEST(WalIndexGuardDeathTest, AnyOtherSigbusStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir tmp;
  {
    // The guard is in place once a connection has opened a database in WAL mode.
    auto pool = Pool::open((tmp.path() / "sokara.db").string());
    ASSERT_OK(pool);
  }
  const fs::path file = tmp.path() / "cut-short.bin";
  EXPECT_EXIT(
      {
        auto pool = Pool::open((tmp.path() / "sokara.db").string());
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
        (void)::ftruncate(fd, 8192);
        auto* bytes = static_cast<volatile char*>(::mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        (void)::ftruncate(fd, 0);
        bytes[4096] = 1;
        std::_Exit(0);
      },
      ended_by_the_fault, "");
  EXPECT_EXIT(
      {
        auto pool = Pool::open((tmp.path() / "sokara.db").string());
        ::raise(SIGBUS);
        std::_Exit(0);
      },
      ended_by_the_fault, "");
}

}  // namespace
}  // namespace sokara::db
