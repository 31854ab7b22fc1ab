// Runs a fuzz target's entry point once on every file of the folders it is given (its seeds and the inputs that
// once crashed it), in name order, so that the ordinary test run keeps every found crash fixed. A file whose name
// ends in ".b64" holds its input as base64.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  namespace fs = std::filesystem;
  size_t ran = 0;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    if (!fs::is_directory(argv[i], ec)) continue;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(argv[i])) {
      if (entry.is_regular_file() && entry.path().filename().string().front() != '.') files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      auto bytes = sokara::read_file(file);
      if (!bytes) {
        std::fprintf(stderr, "cannot read %s: %s\n", file.c_str(), bytes.error().c_str());
        return 1;
      }
      std::string input = std::move(*bytes);
      if (file.extension() == ".b64") {
        std::string text;
        for (char c : input) {
          if (c != '\n' && c != '\r') text += c;
        }
        auto decoded = sokara::base64_decode(text);
        if (!decoded) {
          std::fprintf(stderr, "%s is not base64: %s\n", file.c_str(), decoded.error().c_str());
          return 1;
        }
        input = std::move(*decoded);
      }
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
      ++ran;
    }
  }
  std::printf("%zu inputs ran\n", ran);
  return 0;
}
