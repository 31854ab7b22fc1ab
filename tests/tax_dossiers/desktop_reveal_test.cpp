// The desktop's way of showing a file, with stand-in gdbus and xdg-open programs: the file manager is asked to
// select the file, its folder is opened when the file manager does not answer, and a missing opener is a failure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/result_assert.h"
#include "support/temp_dir.h"
#include "tax_dossiers/file_reveal.h"

namespace sokara::tax_dossiers {
namespace {

namespace fs = std::filesystem;

class DesktopReveal : public ::testing::Test {
 protected:
  // A stand-in program that appends its arguments, one a line, to "<name>.log" and exits with `code`.
  void program(const std::string& name, int code) {
    const fs::path file = bin() / name;
    testing::put(file, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + log(name).string() +
                           "'\nexit " + std::to_string(code) + "\n");
    ::chmod(file.c_str(), 0755);
  }
  fs::path bin() const { return tmp_.path() / "bin"; }
  fs::path log(const std::string& name) const { return tmp_.path() / (name + ".log"); }
  // The log of a program that is not awaited, once it has been written.
  std::string awaited_log(const std::string& name) const {
    for (int i = 0; i < 100 && !fs::exists(log(name)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return testing::contents(log(name));
  }

  testing::TempDir tmp_;
};

TEST_F(DesktopReveal, AsksTheFileManagerToSelectTheFile) {
  program("gdbus", 0);
  program("xdg-open", 0);
  DesktopFileRevealer desktop(bin().string());
  ASSERT_OK(desktop.show_file("/data/ho-so/Tờ khai 'Q1'.xml"));
  EXPECT_EQ(testing::contents(log("gdbus")),
            "call\n--session\n--timeout\n5\n--dest\norg.freedesktop.FileManager1\n--object-path\n"
            "/org/freedesktop/FileManager1\n--method\norg.freedesktop.FileManager1.ShowItems\n"
            "['file:///data/ho-so/T%E1%BB%9D%20khai%20%27Q1%27.xml']\n''\n");
  EXPECT_FALSE(fs::exists(log("xdg-open")));
}

TEST_F(DesktopReveal, OpensTheFolderWhenTheFileManagerDoesNotAnswer) {
  program("gdbus", 1);
  program("xdg-open", 0);
  DesktopFileRevealer desktop(bin().string());
  ASSERT_OK(desktop.show_file("/data/ho-so/a.xml"));
  EXPECT_EQ(awaited_log("xdg-open"), "/data/ho-so\n");
}

TEST_F(DesktopReveal, FailsWhenNothingCanShowIt) {
  fs::create_directories(bin());
  DesktopFileRevealer desktop(bin().string());
  auto shown = desktop.show_file("/data/ho-so/a.xml");
  ASSERT_FALSE(shown.ok());
  EXPECT_NE(shown.error().find("xdg-open"), std::string::npos) << shown.error();
}

}  // namespace
}  // namespace sokara::tax_dossiers
