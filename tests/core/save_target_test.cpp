// Where a given path may be written: the save dialog's choices matched through linked folders, a command's own name
// replacing only its own kind of file, a replacing commit that never gives way to a link, and the name-too-long
// failure said in Vietnamese.
#include "core/save_target.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "core/fs.h"
#include "support/temp_dir.h"

namespace sokara {
namespace {

namespace fs = std::filesystem;

TEST(SaveTarget, AChoiceIsTheSameFileWhateverLinkedFolderNamesIt) {
  testing::TempDir tmp;
  fs::create_directories(tmp.path() / "real");
  fs::create_directory_symlink(tmp.path() / "real", tmp.path() / "alias");
  ChosenPaths choices;
  choices.add(tmp.path() / "alias" / "." / "so.xlsx");
  choices.add("relative.xlsx");
  EXPECT_TRUE(choices.contains(tmp.path() / "real" / "so.xlsx"));
  EXPECT_FALSE(choices.contains(tmp.path() / "real" / "other.xlsx"));
  EXPECT_FALSE(choices.contains("relative.xlsx"));
}

TEST(SaveTarget, AReplacingCommitLeavesALinkPutAtTheName) {
  testing::TempDir tmp;
  const fs::path target = tmp.path() / "so.xlsx";
  testing::put(tmp.path() / "kept.txt", "kept");
  fs::create_symlink(tmp.path() / "kept.txt", target);
  const fs::path temporary = temporary_path_beside(target);
  std::ofstream(temporary) << "new";
  const Status committed = commit_temporary_file(temporary, target, true);
  EXPECT_EQ(committed.error(), "Không ghi đè " + target.string() + ": đây không phải file thường");
  EXPECT_TRUE(fs::is_symlink(target));
  EXPECT_EQ(testing::contents(tmp.path() / "kept.txt"), "kept");
}

TEST(SaveTarget, AtItsOwnNameACommandReplacesOnlyAFileOfItsKind) {
  testing::TempDir tmp;
  const SaveRule own{.choices = nullptr, .replaceable_signature = kWorkbookSignature, .own_name = true};
  const fs::path earlier = tmp.path() / "earlier.xlsx";
  const fs::path other = tmp.path() / "other.xlsx";
  testing::put(earlier, std::string(kWorkbookSignature) + "rest");
  testing::put(other, "the user's notes");
  auto replaced = check_save_target(earlier.string(), own);
  ASSERT_TRUE(replaced.ok()) << replaced.error();
  EXPECT_TRUE(replaced->replaces);
  EXPECT_EQ(check_save_target(other.string(), own).error(),
            "Không ghi đè " + other.string() + ": file đang có không phải loại file được xuất");
  // Without a signature to tell its own output, a command's own name replaces nothing without the dialog.
  EXPECT_FALSE(
      check_save_target(earlier.string(), SaveRule{.choices = nullptr, .replaceable_signature = {}, .own_name = true})
          .ok());
  EXPECT_FALSE(
      check_save_target(earlier.string(),
                        SaveRule{.choices = nullptr, .replaceable_signature = kWorkbookSignature, .own_name = false})
          .ok());
}

TEST(SaveTarget, ANameTooLongIsSaidInVietnamese) {
  EXPECT_EQ(errno_text(ENAMETOOLONG),
            "Tên file hoặc đường dẫn quá dài, hãy đặt tên ngắn hơn (File name too long, os error 36)");
}

}  // namespace
}  // namespace sokara
