// Throughput of the e-invoice reader: typical signed invoices (5, 10 and 20 goods lines, signed by xmlsec1) read and
// verified in a loop on one thread. Prints the median of several rounds in invoices per second, with the target.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "core/fs.h"
#include "einvoice_xml/invoice_reader.h"

namespace {

using Clock = std::chrono::steady_clock;
// Wall and CPU rates are both printed; the target is judged on the core's own time (bench::thread_cpu_ms).
constexpr double kTarget = 2000;

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = argc > 1 ? std::filesystem::path(argv[1])
                                             : std::filesystem::path(SOKARA_SOURCE_DIR) / "tests/fixtures/einvoice_xml";
  std::vector<std::string> invoices;
  for (const char* name : {"signed_sha256.xml", "signed_sha256_10_lines.xml", "signed_sha256_20_lines.xml"}) {
    auto bytes = sokara::read_file(dir / name);
    if (!bytes) {
      std::fprintf(stderr, "cannot read %s: %s\n", name, bytes.error().c_str());
      return 1;
    }
    invoices.push_back(std::move(bytes).value());
  }
  // Each round reads every invoice the same number of times; a result that is not a bound, valid signature stops
  // the benchmark, so a fast failure is never counted as throughput.
  constexpr int kPerRound = 1500;
  std::vector<double> rates;
  std::vector<double> wall_rates;
  for (int round = 0; round < 7; ++round) {
    const auto start = Clock::now();
    const double cpu_start = sokara::bench::thread_cpu_ms();
    for (int i = 0; i < kPerRound; ++i) {
      auto invoice = sokara::einvoice_xml::verify_invoice_xml(invoices[i % invoices.size()]);
      if (!invoice || invoice->signatures.size() != 1 ||
          invoice->signatures[0].mathematical_status != "valid_untrusted_certificate") {
        std::fprintf(stderr, "invoice %d was not read as validly signed\n", i);
        return 1;
      }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    rates.push_back(kPerRound * 1e3 / (sokara::bench::thread_cpu_ms() - cpu_start));
    wall_rates.push_back(kPerRound / seconds);
  }
  std::sort(rates.begin(), rates.end());
  std::sort(wall_rates.begin(), wall_rates.end());
  const double median = rates[rates.size() / 2];
  std::printf(
      "e-invoice read+verify (5/10/20 lines, one thread): median %.0f invoices per CPU second (min %.0f, "
      "max %.0f); wall-clock median %.0f/s; target >= %.0f: %s\n",
      median, rates.front(), rates.back(), wall_rates[wall_rates.size() / 2], kTarget,
      median >= kTarget ? "met" : "NOT met");
  return median >= kTarget ? 0 : 2;
}
