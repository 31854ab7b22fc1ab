// The file-system service reads only inside the data and state folders and what the user picked, judged on
// canonical paths, and never the back end's private files.
#include "shell_services/file_access.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <thread>

#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::shell_services {
namespace {

namespace fs = std::filesystem;

// Drives FileAccess against a real folder tree, built afresh for each test: a data folder, a state
// folder and a folder outside both. The tests go through run(), which turns a command name and a
// path into a call on access_, and through expect_forbidden(), which checks the exact refusal.
// picked_ is shared with access_, so a path added to it in the middle of a test counts from the
// next call on. The later tests change the tree itself, with links swapped or made while the
// service is in use.
class FileAccessTest : public ::testing::Test {
 protected:
  FileAccessTest() : data_(root_.path() / "data"), state_(root_.path() / "state") {
    testing::put(data_ / "ghi-chu.txt", "xin chào");
    // The length is given because the content holds a NUL byte, at which a plain C string would
    // end after four bytes.
    testing::put(data_ / "anh" / "logo.png", std::string("\x89PNG\0\x01", 6));
    testing::put(state_ / "webview" / "ls.txt", "state");
    testing::put(root_.path() / "outside" / "secret.txt", "outside");
    // From here on come the back end's own files. They lie inside the data folder, so being in the
    // scope is not enough to make them readable.
    testing::put(data_ / "app.key", "key");
    testing::put(data_ / "sokara.db", "db");
    testing::put(data_ / "sokara.db-wal", "wal");
    testing::put(data_ / "sokara.db-shm", "shm");
    testing::put(data_ / "backups" / "sokara_0101.json", "{}");
    testing::put(data_ / "gdt-sessions" / "0101.json", "{}");
    testing::put(data_ / "tax-portal-sessions" / "0101.json", "{}");
    // The written path of this link begins with the data folder while its canonical path lies
    // outside, which tells a check on text from a check on the real place.
    fs::create_directory_symlink(root_.path() / "outside", data_ / "lien-ket");
  }

  // One command by its name, its answer as the page receives it.
  Result<Json> run(std::string_view command, const std::string& path, bool recursive = false) {
    // Turns a typed result into a JSON one: an error passes through unchanged, a value is wrapped.
    // exists and read_text_file need it, the others are returned as they come.
    auto as_json = [](auto r) -> Result<Json> {
      if (!r) return r.err();
      return Json(*r);
    };
    if (command == "exists") return as_json(access_.exists(path));
    if (command == "stat") return access_.stat(path);
    if (command == "lstat") return access_.lstat(path);
    if (command == "read_dir") return access_.read_dir(path);
    if (command == "read_file") return access_.read_file(path);
    if (command == "read_text_file") return as_json(access_.read_text_file(path));
    // mkdir has no value to give, so success becomes JSON null.
    if (command == "mkdir") {
      auto made = access_.mkdir(path, recursive);
      if (!made) return made.err();
      return Json(nullptr);
    }
    // A mistyped command fails the test here; the error alone could pass for a refusal in a test
    // that expects one.
    ADD_FAILURE() << "no command " << command;
    return Err::failed("no command");
  }
  Result<Json> run(std::string_view command, const fs::path& path, bool recursive = false) {
    return run(command, path.string(), recursive);
  }

  // Compares the whole message, so the path must come back as it was written, with its ".." and
  // not in canonical form. The ASSERT leaves only this helper; the calling test goes on.
  void expect_forbidden(std::string_view command, const std::string& path) {
    auto r = run(command, path);
    ASSERT_FALSE(r.ok()) << command << " " << path;
    EXPECT_EQ(r.error(), "forbidden path: " + path);
  }

  // The order of these members matters: data_ and state_ are made from root_, and access_ from
  // data_, state_ and picked_. access_ is also built before the constructor body fills the
  // folders.
  testing::TempDir root_;
  fs::path data_;
  fs::path state_;
  std::shared_ptr<PickedPaths> picked_ = std::make_shared<PickedPaths>();
  FileAccess access_{{data_, state_}, picked_};
};

TEST_F(FileAccessTest, ReadsInsideBothFolders) {
  EXPECT_EQ(run("read_text_file", data_ / "ghi-chu.txt").value(), Json("xin chào"));
  EXPECT_EQ(run("read_text_file", state_ / "webview" / "ls.txt").value(), Json("state"));
  // Binary content comes back as an array of byte values, and the zero in the middle does not cut
  // it short.
  EXPECT_EQ(run("read_file", data_ / "anh" / "logo.png").value(), (Json{0x89, 'P', 'N', 'G', 0, 1}));
  // A file that does not exist inside the scope is a plain false; only a path outside the scope is
  // an error.
  EXPECT_EQ(run("exists", data_ / "khong-co.txt").value(), Json(false));
  EXPECT_EQ(run("exists", data_ / "ghi-chu.txt").value(), Json(true));
  auto info = run("stat", data_ / "ghi-chu.txt");
  ASSERT_OK(info);
  // "xin chào" has 8 characters but 9 bytes, as "à" takes two in UTF-8; size counts bytes.
  EXPECT_EQ(info->at("size"), 9);
  EXPECT_EQ(info->at("isFile"), true);
  auto entries = run("read_dir", data_ / "anh");
  ASSERT_OK(entries);
  EXPECT_EQ(*entries, (Json{{{"name", "logo.png"}, {"isDirectory", false}, {"isFile", true}, {"isSymlink", false}}}));
  EXPECT_OK(run("read_dir", data_)) << "the folder itself is in the scope";
}

TEST_F(FileAccessTest, RefusesEverythingOutsideWithTheWrittenPath) {
  for (std::string_view command : {"read_text_file", "read_file", "exists", "stat", "read_dir"}) {
    expect_forbidden(command, "/etc/hostname");
    // Joining with "/" does not resolve "..", so the service receives it as written.
    expect_forbidden(command, (data_ / ".." / "outside" / "secret.txt").string());
    expect_forbidden(command, data_.string() + "/../outside/secret.txt");
    expect_forbidden(command, (data_ / "lien-ket" / "secret.txt").string());
    // Nothing that fails to start at the root is accepted: not a variable name, not a bare file
    // name although the data folder holds that very file, not an empty path. The error still
    // repeats the text unchanged.
    expect_forbidden(command, "$APPDATA/../x");
    expect_forbidden(command, "ghi-chu.txt");
    expect_forbidden(command, "");
  }
}

TEST_F(FileAccessTest, RefusesTheBackEndsPrivateFilesInsideTheDataFolder) {
  // The last entry, "anh/../app.key", reaches the key by a detour and is refused like the direct
  // path.
  for (const fs::path& file : {data_ / "app.key", data_ / "sokara.db", data_ / "sokara.db-wal",
                               data_ / "backups" / "sokara_0101.json", data_ / "gdt-sessions" / "0101.json",
                               data_ / "tax-portal-sessions" / "0101.json", data_ / "anh" / ".." / "app.key"}) {
    expect_forbidden("read_file", file.string());
    // exists is refused as well, so the page gets no answer, not even false, about these files.
    expect_forbidden("exists", file.string());
  }
  expect_forbidden("read_dir", (data_ / "gdt-sessions").string());
  // Picking it in a dialog does not make it readable either.
  picked_->add_file(data_ / "app.key");
  expect_forbidden("read_text_file", (data_ / "app.key").string());
}

TEST_F(FileAccessTest, PickedFilesAndFoldersJoinTheScope) {
  const fs::path outside = root_.path() / "outside";
  testing::put(outside / "sub" / "deep.txt", "deep");
  expect_forbidden("read_text_file", (outside / "secret.txt").string());

  picked_->add_file(outside / "secret.txt");
  EXPECT_EQ(run("read_text_file", outside / "secret.txt").value(), Json("outside"));

  // Without the recursive flag only the folder and its direct entries join: "outside/sub" may be
  // looked at, "outside/sub/deep.txt" is one level too deep.
  picked_->add_folder(outside, false);
  EXPECT_OK(run("read_dir", outside));
  EXPECT_OK(run("exists", outside / "sub")) << "an entry directly in the folder";
  expect_forbidden("read_text_file", (outside / "sub" / "deep.txt").string());

  // Picking the same folder again with the recursive flag widens the earlier pick.
  picked_->add_folder(outside, true);
  EXPECT_EQ(run("read_text_file", outside / "sub" / "deep.txt").value(), Json("deep"));
}

TEST_F(FileAccessTest, CreatesFoldersOnlyInsideTheScope) {
  EXPECT_OK(run("mkdir", state_ / "moi"));
  EXPECT_TRUE(fs::is_directory(state_ / "moi"));
  // This path is inside the scope, so the call fails because "a" does not exist yet; the same call
  // with recursive makes both levels.
  auto missing_parent = run("mkdir", data_ / "a" / "b");
  EXPECT_FALSE(missing_parent.ok());
  EXPECT_OK(run("mkdir", data_ / "a" / "b", true));
  EXPECT_TRUE(fs::is_directory(data_ / "a" / "b"));
  expect_forbidden("mkdir", (root_.path() / "khac").string());
  expect_forbidden("mkdir", (data_ / "lien-ket" / "moi").string());
  expect_forbidden("mkdir", (data_ / "gdt-sessions" / "moi").string());
  // The refusals above must leave no trace on disk, so the folders are looked for directly and not
  // through the service.
  EXPECT_FALSE(fs::exists(root_.path() / "khac"));
  EXPECT_FALSE(fs::exists(root_.path() / "outside" / "moi"));
}

// A folder of the scope that another process keeps swapping with a link to a folder outside: whatever the
// moment of the swap, nothing outside is created, inspected or found.
TEST_F(FileAccessTest, LinkSwappedInAfterTheCheckIsNeverFollowed) {
  const fs::path swapped = data_ / "doi-cho";
  const fs::path link = data_ / "ra-ngoai";
  const fs::path outside = root_.path() / "outside";
  testing::put(swapped / "cung-ten.txt", "in");  // the same name as a file outside, of another size
  testing::put(outside / "cung-ten.txt", "the file outside");
  testing::put(outside / "chi-o-ngoai.txt", "only outside");
  fs::create_directory_symlink(outside, link);

  // The real folder and the link trade names, each time in one step.
  std::atomic<bool> done{false};
  // RENAME_EXCHANGE swaps the two names atomically, so the path exists at every moment and only
  // what it leads to changes. The thread uses done, swapped and link by reference and must be
  // joined before they go out of scope.
  std::thread swapper([&] {
    while (!done) ::renameat2(AT_FDCWD, swapped.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
  });
  int stats = 0;
  // The checks in this loop are EXPECTs on purpose of the join below: an ASSERT would return with
  // the thread still joinable, and its destructor would end the whole program.
  for (int i = 0; i < 500; ++i) {
    // Whether a mkdir succeeds depends on the moment of the swap, so its result is ignored; what
    // counts is the state of the outside folder after the loop.
    const std::string name = "moi-" + std::to_string(i);
    (void)run("mkdir", swapped / name);
    (void)run("mkdir", swapped / ("sau-" + std::to_string(i)) / "con", true);
    // A refusal is a correct answer here. When the call succeeds, the size tells which file was
    // seen: 2 bytes for "in", 16 for the one outside.
    auto info = run("stat", swapped / "cung-ten.txt");
    if (info.ok()) {
      ++stats;
      EXPECT_EQ(info->at("size"), 2) << "the file outside was inspected";
    }
    // This name exists only outside, so false and an error are both right, and true means the link
    // was followed.
    auto found = run("exists", swapped / "chi-o-ngoai.txt");
    EXPECT_FALSE(found.ok() && *found == Json(true)) << "a file outside was found";
  }
  done = true;
  swapper.join();
  std::vector<std::string> created_outside;
  // Three files were put here by the fixture and this test. Anything else, such as "moi-12" or
  // "sau-12", was made by a mkdir that went through the link.
  for (const auto& entry : fs::directory_iterator(outside)) {
    const std::string name = entry.path().filename().string();
    if (name != "cung-ten.txt" && name != "chi-o-ngoai.txt" && name != "secret.txt") {
      created_outside.push_back(entry.path().filename().string());
    }
  }
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(created_outside.empty()) << created_outside.size() << " folders made outside, e.g. "
                                       << created_outside.front();
  EXPECT_GT(stats, 0) << "the swap never let a call through: the test proves nothing";
}

// Another name of one of the back end's own files, in a folder the user picked or in the data folder itself, is
// never read: not a hard link (judged by identity before the file is opened), not a symbolic link, not a picked file
// that was linked to one after it was picked. A file of several names is refused too, whatever it holds.
TEST_F(FileAccessTest, NoOtherNameOfTheAppsOwnFilesIsEverRead) {
  const fs::path picked = root_.path() / "chon";
  fs::create_directories(picked);
  fs::create_directories(data_ / "exports");
  testing::put(data_ / "rag-workspace" / "db" / "chat.sqlite", "chat");
  // One name to try, with the reason expected for its refusal, since hard links, symbolic links
  // and files of several names are turned down with different words.
  struct Name {
    std::string name;
    fs::path path;
    std::string refusal;  // part of the error
  };
  std::vector<Name> names;
  // Each private file gets three more names. A symbolic link resolves to the private path and is
  // refused as a forbidden path. A hard link has a canonical path of its own that looks harmless,
  // so it is the file's identity that gives it away.
  for (const char* own : {"app.key", "sokara.db", "sokara.db-wal", "sokara.db-shm"}) {
    fs::create_hard_link(data_ / own, picked / (std::string("cung-") + own));
    fs::create_symlink(data_ / own, picked / (std::string("lk-") + own));
    fs::create_hard_link(data_ / own, data_ / "exports" / own);
    names.push_back({std::string("HardLinkPicked ") + own, picked / (std::string("cung-") + own), "tệp riêng"});
    names.push_back({std::string("LinkPicked ") + own, picked / (std::string("lk-") + own), "forbidden path"});
    names.push_back({std::string("HardLinkInTheDataFolder ") + own, data_ / "exports" / own, "tệp riêng"});
  }
  fs::create_hard_link(data_ / "rag-workspace" / "db" / "chat.sqlite", picked / "tro-chuyen.txt");
  names.push_back({"TheAssistantsStore", picked / "tro-chuyen.txt", "tệp riêng"});
  // A file the user picked, linked to the key afterwards.
  testing::put(picked / "sao-ke.csv", "01/03/2024;Thu;1.000");
  picked_->add_file(picked / "sao-ke.csv");
  // The pick is shown to work before the file is replaced, so the later refusal comes from the new
  // link and not from a pick that never counted.
  EXPECT_EQ(run("read_text_file", picked / "sao-ke.csv").value(), Json("01/03/2024;Thu;1.000"));
  fs::remove(picked / "sao-ke.csv");
  fs::create_hard_link(data_ / "app.key", picked / "sao-ke.csv");
  names.push_back({"RelinkedAfterItWasPicked", picked / "sao-ke.csv", "tệp riêng"});
  // A document of two names of its own.
  testing::put(picked / "hop-dong.txt", "hợp đồng");
  fs::create_hard_link(picked / "hop-dong.txt", picked / "hop-dong-2.txt");
  names.push_back({"AnyFileOfTwoNames", picked / "hop-dong.txt", "nhiều tên"});
  // Every name made under "chon" is a direct entry, so this pick puts them all in the scope
  // without the recursive flag and leaves only the check on the file itself to refuse them.
  picked_->add_folder(picked, false);

  for (const Name& n : names) {
    for (std::string_view command : {"read_file", "read_text_file"}) {
      auto read = run(command, n.path);
      ASSERT_FALSE(read.ok()) << n.name << " " << command << " read " << write_json(*read);
      EXPECT_NE(read.error().find(n.refusal), std::string::npos) << n.name << ": " << read.error();
      // The error must not quote what the file holds. The search includes ": " because the paths
      // in the message contain words such as "key" and "db" themselves.
      for (const char* secret : {"key", "db", "wal", "shm", "chat"}) {
        EXPECT_EQ(read.error().find(std::string(": ") + secret), std::string::npos) << read.error();
      }
    }
  }
}

TEST_F(FileAccessTest, TextIsReadAsUtf8) {
  // The literal is split because "\xffb" would be read as one hex escape that takes in the "b".
  testing::put(data_ / "hong.txt",
               "a\xff"
               "b");
  // The invalid byte becomes one replacement character and the text around it is kept; the read
  // does not fail.
  EXPECT_EQ(run("read_text_file", data_ / "hong.txt").value(), Json("a\uFFFDb"));
  EXPECT_FALSE(run("read_text_file", data_ / "anh").ok()) << "a folder is no file";
}

}  // namespace
}  // namespace sokara::shell_services
