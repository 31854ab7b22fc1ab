// The local embedding model's performance targets, on the tiny model the test build makes: tokenization of 10,000
// Vietnamese passages (under 1 s), the pipeline's own time per passage beside the network's compute in a batch
// (under 0.2 ms), passages per second, and the memory the loaded model holds.
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "core/fs.h"
#include "embedding/model.h"
#include "embedding/onnx_pipeline.h"
#include "embedding/onnx_runtime.h"
#include "embedding/tokenizer.h"

namespace fs = std::filesystem;
using namespace sokara;
using namespace sokara::embedding;

namespace {

// Passages of about 900 characters, as the document index cuts them, of Vietnamese accounting prose.
std::vector<std::string> passages(size_t count) {
  static const char* words[] = {
      "hóa",  "đơn",   "giá",   "trị",   "gia",  "tăng", "thuế",  "thu",  "nhập",      "doanh", "nghiệp", "kế",
      "toán", "chứng", "từ",    "ngân",  "hàng", "tài",  "khoản", "công", "ty",        "người", "mua",    "bán",
      "tổng", "tiền",  "thanh", "quyết", "báo",  "cáo",  "kỳ",    "khai", "tháng",     "quý",   "điều",   "chỉnh",
      "hợp",  "đồng",  "kho",   "nhập",  "xuất", "tồn",  "khấu",  "hao",  "lương",     "bảo",   "hiểm",   "Việt",
      "Nam",  "Hà",    "Nội",   "nộp",   "miễn", "giảm", "10%",   "8%",   "1.250.000", "VAT",   "(1)",    "ngày"};
  // The constant seed makes every run with the same standard library build the same passages, so
  // timings from separate runs compare like with like.
  std::mt19937 rng(42);
  std::uniform_int_distribution<size_t> pick(0, std::size(words) - 1);
  std::vector<std::string> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string text = "passage: ";
    size_t characters = 0;
    while (characters < 900) {
      const std::string_view w = words[pick(rng)];
      text += w;
      text += rng() % 9 == 0 ? ". " : " ";
      // The estimate counts bytes, less one for words over four bytes, plus one for the separator.
      // "VAT" adds 3 + 1 = 4, while "thuế", six bytes long, adds 6 - 1 + 1 = 6. The "passage: "
      // prefix is not counted, and the loop stops after the word that reaches 900.
      characters += w.size() - (w.size() > 4 ? 1 : 0) + 1;  // roughly: Vietnamese letters take two bytes
    }
    out.push_back(std::move(text));
  }
  return out;
}

// Resident memory of this process in KiB, or 0 when the status file has no such line. Cutting six
// characters removes "VmRSS:", after which stol skips the blanks and stops at the unit.
long rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path(SOKARA_TINY_MODEL_DIR);
  auto json = read_file(dir / "tokenizer.json");
  if (!json) {
    fmt::print(stderr, "không đọc được {}: {} (dựng test_embedding_tokenizer trước)\n",
               (dir / "tokenizer.json").string(), json.error());
    return 1;
  }
  auto tokenizer = Tokenizer::from_json(*json);
  if (!tokenizer) {
    fmt::print(stderr, "{}\n", tokenizer.error());
    return 1;
  }

  const std::vector<std::string> texts = passages(10'000);
  size_t bytes = 0, tokens = 0;
  for (const auto& t : texts) bytes += t.size();
  std::vector<double> runs;
  for (int run = 0; run < 5; ++run) {
    // Reset for each run, so the printed token count is for one pass over the passages, not the
    // sum of five.
    tokens = 0;
    const double started = bench::thread_cpu_ms();
    for (const auto& t : texts) tokens += tokenizer->encode(t, kMaxTokens)->size();
    runs.push_back(bench::thread_cpu_ms() - started);
  }
  fmt::print(
      "tokenization: 10,000 passages ({:.1f} MB, {} tokens after the 512 cut): median {:.0f} ms of 5 runs "
      "(target < 1000 ms)\n",
      bytes / 1e6, tokens, bench::median(runs));

  // The baseline comes after the passages and the standalone tokenizer exist, so neither is
  // charged to the runtime and pipeline loaded below.
  const long rss_before = rss_kib();
  auto runtime = OnnxRuntime::load({SOKARA_ONNXRUNTIME_LIBRARY, "libonnxruntime.so.1"});
  if (!runtime) {
    fmt::print(stderr, "{}\n", runtime.error());
    return 1;
  }
  // One thread must come first: the memory figure is printed in that pass, before another pipeline
  // could have left memory behind. Zero is the setting reported as the runtime's default.
  for (int threads : {1, 0}) {
    auto pipeline =
        OnnxPipeline::open(**runtime, dir / "tokenizer.json", dir / "model.onnx", {.intra_op_threads = threads});
    if (!pipeline) {
      fmt::print(stderr, "{}\n", pipeline.error());
      return 1;
    }
    const std::vector<std::string> batch(texts.begin(), texts.begin() + 1000);
    (void)(*pipeline)->embed({batch.front()});  // the first run sets up the network's buffers
    if (threads == 1)
      fmt::print("memory held once loaded: {:.1f} MB resident (runtime, tokenizer, network)\n",
                 (rss_kib() - rss_before) / 1024.0);
    std::vector<double> totals, overheads;
    for (int run = 0; run < 5; ++run) {
      // The counter is read before and after the call and subtracted, so the warm-up and earlier
      // runs do not enter this run's network share.
      const auto network_before = (*pipeline)->network_time();
      const double wall = bench::timed([&] { (void)(*pipeline)->embed(batch); });
      const double network =
          std::chrono::duration<double, std::milli>((*pipeline)->network_time() - network_before).count();
      totals.push_back(wall);
      // What remains of the wall time is tokenizing and other pipeline work, shared over the
      // batch. With 5,000 ms in all and 4,900 ms in the network, 100 ms over 1,000 passages gives
      // 0.1 ms each.
      overheads.push_back((wall - network) / static_cast<double>(batch.size()));
    }
    const double total = bench::median(totals);
    // The rate divides the batch's 1,000 passages by the median in seconds, so 5,000 ms prints as
    // 200 passages/s. The literal 1,000 must follow the batch size if that changes.
    fmt::print(
        "inference ({} threads): 1,000 passages in one call: median {:.0f} ms, {:.0f} passages/s; "
        "pipeline's own time per passage beyond the network: median {:.3f} ms (target < 0.2 ms)\n",
        threads == 0 ? std::string("the runtime's default") : std::to_string(threads), total, 1000.0 / (total / 1000.0),
        bench::median(overheads));
  }
  // The targets are only printed beside the results; missing one does not alter the exit status.
  return 0;
}
