// What the back end writes into its data folder while it runs (book backups, journal exports, the assistant's
// workspace and its stores) is its owner's alone, as the data folder itself is: no file readable and no folder
// open to another user.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "support/store_test.h"

namespace sokara::testing {
namespace {

namespace fs = std::filesystem;

class PrivateFiles : public StoreTest {
 protected:
  std::vector<CommandEntry> commands_under_test() override { return build_command_table(); }
};

TEST_F(PrivateFiles, EverythingMadeDuringARunIsItsOwnersAlone) {
  const char* mst = "0101234567";
  data("luu_cau_hinh", {{"tenCty", "Công ty Riêng"}, {"mst", mst}, {"matKhau", "mk"}, {"thuMucLuu", nullptr}});
  data("ke_toan_cloud_backup", {{"mst", mst}});
  data("ke_toan_export_so_sach_csv", {{"mst", mst}, {"tuNgay", "2025-01-01"}, {"denNgay", "2025-01-31"}});
  data("rag_create_chat_session", {{"params", {{"title", "Hỏi"}}}});

  std::vector<std::string> open_to_others;
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(data_dir())) {
    struct stat st {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0) << entry.path();
    if (S_ISLNK(st.st_mode)) continue;
    files += S_ISREG(st.st_mode);
    if ((st.st_mode & 077) != 0) open_to_others.push_back(entry.path().lexically_relative(data_dir()).string());
  }
  EXPECT_GE(files, 6u) << "the backup, the export, the workspace's files and the stores";
  EXPECT_EQ(open_to_others, std::vector<std::string>{});
}

}  // namespace
}  // namespace sokara::testing
