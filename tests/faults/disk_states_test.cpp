// The store while its disk changes under the running app: the data folder made read-only, a disk of its own that an
// import fills and then another program fills, the database file or its write-ahead index made immutable. In each
// state every save is either saved or refused with a Vietnamese text, health_check says the store cannot be written
// and why, the process lives on (a fault of the index would end it with SIGBUS), a write that failed gives its part
// of the write-ahead log back within 15 s, and the next start has every save that was reported done, and no other.
//
// The disks are made inside the test's own temporary folder (a tmpfs of a given size, a read-only bind mount, the
// immutable attribute); a state this machine cannot make (not root, a file system without the attribute) is skipped
// with the reason.
#include "support/disk_states.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app_meta/health_check.h"
#include "banking/statement_import.h"
#include "started_store.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr const char* kCompany = "0101234567";
constexpr std::uintmax_t kGivenBackLogBytes = std::uintmax_t{1} << 20;

Json voucher(const std::string& so_ct) {
  return Json{{"mst_cty", kCompany},
              {"so_ct", so_ct},
              {"ngay_ct", "2025-02-10"},
              {"loai_ct", "PC"},
              {"dien_giai", "Chi tiền mua văn phòng phẩm"},
              {"but_toan", Json::array({Json{{"tk_no", "642"}, {"tk_co", "111"}, {"so_tien", 2400000}},
                                        Json{{"tk_no", "133"}, {"tk_co", "111"}, {"so_tien", 240000}}})}};
}

// What the saves of one run reported: the numbers saved, and the texts of those refused.
struct Saves {
  std::vector<std::string> acknowledged;
  std::vector<std::string> refusals;

  void save(Store& s, const std::string& so_ct) {
    const Json reply = s.call("ke_toan_save_chung_tu", Json{{"params", voucher(so_ct)}});
    if (reply.value("success", false)) {
      acknowledged.push_back(so_ct);
    } else {
      refusals.push_back(reply.contains("rejected") ? reply["rejected"].get<std::string>()
                                                    : reply.value("error", Json()).dump());
    }
  }
};

bool vietnamese(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char ch) { return ch & 0x80; });
}

// A bank statement in the bank's layout, `lines` transactions long (about 120 bytes each).
std::string statement(int lines) {
  std::string text = "Ngày GD;Số CT;Diễn giải;Ghi nợ;Ghi có;Số dư\r\n";
  long long balance = 500'000'000;
  for (int i = 0; i < lines; ++i) {
    const long long amount = 150'000 + (i * 7919LL) % 48'000'000;
    const bool paid_out = i % 3 != 0;
    balance += paid_out ? -amount : amount;
    text += fmt::format("{:02}/{:02}/2025;FT25{:07};{} HĐ {:07} CÔNG TY TNHH THƯƠNG MẠI DỊCH VỤ SỐ {};{};{};{}\r\n",
                        i % 28 + 1, i / 28 % 12 + 1, i, paid_out ? "Thanh toán tiền hàng" : "Nhận tiền khách hàng trả",
                        1000 + i, i % 977, paid_out ? amount : 0, paid_out ? 0 : amount, balance);
  }
  return text;
}

std::string health_text(Store& s) {
  auto reply = health_check(s.state());
  if (!reply) return reply.error();
  return reply->success ? "ok" : reply->error.value_or("");
}

std::uintmax_t log_bytes(const fs::path& data_dir) {
  std::error_code ec;
  const auto size = fs::file_size(data_dir / "sokara.db-wal", ec);
  return ec ? 0 : size;
}

bool log_given_back(const fs::path& data_dir) {
  for (auto until = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < until;) {
    if (log_bytes(data_dir) < kGivenBackLogBytes) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// What a state changed, undone in reverse order when the run ends however it ends.
class Undo {
 public:
  ~Undo() { run(); }
  void add(std::function<void()> step) { steps_.push_back(std::move(step)); }
  void run() {
    while (!steps_.empty()) {
      steps_.back()();
      steps_.pop_back();
    }
  }

 private:
  std::vector<std::function<void()>> steps_;
};

// Fills the disk that holds `folder` with a file of another program, until the disk refuses more.
void fill_disk(const fs::path& folder, Undo& undo) {
  const fs::path filler = folder.parent_path() / "video-hop-cuoi-nam.mp4";
  undo.add([filler] { fs::remove(filler); });
  std::ofstream out(filler, std::ios::binary);
  const std::string chunk(1 << 20, 'v');
  while (out.write(chunk.data(), static_cast<std::streamsize>(chunk.size())) && out.flush()) {
  }
}

struct DiskState {
  const char* name;
  std::string disk_size;  // a disk of its own (tmpfs) of this size; empty: the test's temporary folder
  // Changes the disk under the running store; the reason it cannot here, or empty.
  std::function<std::string(Store&, Undo&)> turn;
  const char* health_says;
  bool writes_fail;  // saves in this state fail, so the log must be given back
  // The store keeps refusing in this process once the state is undone: the next start is another process's, of a
  // copy of the database and its log.
  bool next_start_elsewhere = false;
};

// The state that makes `file` of the data folder immutable.
std::function<std::string(Store&, Undo&)> made_immutable(const char* file) {
  return [file](Store& s, Undo& undo) {
    if (auto why = immutable_unsupported(s.data_dir()); !why.empty()) return why;
    auto frozen = std::make_shared<ImmutableFile>(s.data_dir() / file);
    undo.add([frozen] { frozen->clear(); });
    return frozen->error();
  };
}

const std::vector<DiskState>& disk_states() {
  static const std::vector<DiskState> all = {
      {"ReadOnlyFolder", "",
       [](Store& s, Undo& undo) {
         std::string why = make_read_only(s.data_dir());
         if (why.empty()) undo.add([dir = s.data_dir()] { unmount(dir); });
         return why;
       },
       "chỉ cho phép đọc", false},
      {"FullDisk", "24m",
       [](Store& s, Undo& undo) {
         // Books quiet for a while (the log folded into the database), then an import larger than the disk: refused,
         // and what it wrote into the log is given back though no save comes after it.
         for (auto until = std::chrono::steady_clock::now() + 15s;
              log_bytes(s.data_dir()) > 0 && std::chrono::steady_clock::now() < until;) {
           std::this_thread::sleep_for(100ms);
         }
         banking::ImportSaoKeInput input{kCompany, "Vietcombank", "0071000123456", "CÔNG TY TNHH ABC",
                                         statement(200'000)};
         auto imported = banking::ke_toan_import_sao_ke_ngan_hang(*s.state().db, input);
         EXPECT_FALSE(imported.ok() && imported->success) << "an import larger than the disk was saved";
         const std::string why = imported.ok() ? imported->error.value_or("") : imported.error();
         EXPECT_THAT(why, HasSubstr("Ổ đĩa đã đầy"));
         EXPECT_TRUE(log_given_back(s.data_dir())) << "the failed import kept " << log_bytes(s.data_dir()) << " bytes";
         // Then another program fills the disk.
         fill_disk(s.data_dir(), undo);
         return std::string();
       },
       "đã đầy", true},
      {"ImmutableDatabaseFile", "", made_immutable("sokara.db"), "sokara.db của cơ sở dữ liệu không cho ghi", false},
      {"ImmutableIndex", "", made_immutable("sokara.db-shm"), "sokara.db-shm của cơ sở dữ liệu không ghi được nữa",
       true, true},
  };
  return all;
}

void PrintTo(const DiskState& state, std::ostream* os) { *os << state.name; }

class DiskStates : public ::testing::TestWithParam<DiskState> {};

TEST_P(DiskStates, EverySaveIsKeptOrRefusedAndHealthSaysWhy) {
  const DiskState& c = GetParam();
  TempDir root;
  const fs::path disk = root.path() / "disk";
  Undo unmount_disk;
  if (!c.disk_size.empty()) {
    if (auto why = mount_small_disk(disk, c.disk_size); !why.empty()) GTEST_SKIP() << why;
    unmount_disk.add([disk] { unmount(disk); });
  }
  Undo undo;  // the state, undone before the next start
  const fs::path data_dir = disk / "data";
  Saves saves;
  {
    Store s(data_dir);
    ASSERT_TRUE(s.started()) << s.error();
    {
      auto conn = s.state().db->acquire();
      ASSERT_OK(conn);
      ASSERT_TRUE((*conn)->execute("INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa) VALUES (?, ?, 'x')",
                                   "Công ty TNHH ABC", kCompany));
    }
    for (int i = 1; i <= 3; ++i) saves.save(s, fmt::format("PC{:03}", i));
    ASSERT_EQ(saves.acknowledged.size(), 3u) << ::testing::PrintToString(saves.refusals);
    EXPECT_EQ(health_text(s), "ok");

    if (auto why = c.turn(s, undo); !why.empty()) GTEST_SKIP() << why;
    for (int i = 1; i <= 12; ++i) saves.save(s, fmt::format("PC1{:02}", i));
    EXPECT_THAT(health_text(s), HasSubstr(c.health_says));
    for (const std::string& refusal : saves.refusals) EXPECT_TRUE(vietnamese(refusal)) << refusal;
    if (c.writes_fail) {
      EXPECT_FALSE(saves.refusals.empty()) << "no save met the state";
      EXPECT_TRUE(log_given_back(data_dir)) << "the failed saves kept " << log_bytes(data_dir) << " bytes of log";
    }
    undo.run();
  }

  fs::path next_dir = data_dir;
  if (c.next_start_elsewhere) {
    next_dir = root.path() / "next" / "data";
    fs::create_directories(next_dir.parent_path());
    fs::copy(data_dir, next_dir, fs::copy_options::recursive);
    fs::remove(next_dir / "sokara.db-shm");
  }
  Store next(next_dir);
  ASSERT_TRUE(next.started()) << next.error();
  EXPECT_EQ(next.column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  std::vector<std::string> expected = saves.acknowledged;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(next.column("SELECT so_ct FROM chung_tu WHERE mst_cty = '0101234567' ORDER BY so_ct"), expected)
      << "every save reported done is there, and no other";
  EXPECT_EQ(next.column("SELECT COUNT(*) FROM but_toan"),
            std::vector<std::string>{std::to_string(2 * expected.size())});
}

INSTANTIATE_TEST_SUITE_P(States, DiskStates, ::testing::ValuesIn(disk_states()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sokara::testing
