// Time and peak memory of the e-invoice reader on hostile files just under its 20 MiB limit, each made from the
// signed fixture with a hostile part inside the signed invoice data (so that the signature's reference canonicalises
// it). Each shape runs in a process of its own (this program started again with --shape NAME), so that its peak
// resident memory is its own. Target: each hostile shape under 2 s of processor time and 400 MB; two genuine signed
// invoices are shown beside them for reference. With --file PATH it measures one file.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "core/child_process.h"
#include "core/fs.h"
#include "einvoice_xml/invoice_fixture.h"
#include "einvoice_xml/invoice_reader.h"

namespace {

constexpr std::size_t kLimit = 20 * 1024 * 1024;
constexpr double kTargetSeconds = 2.0;
constexpr double kTargetMegabytes = 400.0;

std::string fixture() {
  auto bytes =
      sokara::read_file(std::filesystem::path(SOKARA_SOURCE_DIR) / "tests/fixtures/einvoice_xml/signed_sha256.xml");
  if (!bytes) {
    std::fprintf(stderr, "cannot read the signed fixture: %s\n", bytes.error().c_str());
    std::exit(1);
  }
  return std::move(bytes).value();
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) {
    std::fprintf(stderr, "fixture lacks %s\n", from.c_str());
    std::exit(1);
  }
  return text.replace(at, from.size(), to);
}

// The fixture with `payload` at the start of NDHDon, inside the signed invoice data.
std::string in_invoice_data(const std::string& payload) {
  return replaced(fixture(), "<NDHDon>", "<NDHDon>" + payload);
}

// How many bytes a payload may have so that the whole file stays under the limit.
std::size_t room() { return kLimit - fixture().size() - 64; }

// Repeats `unit(i)` while it fits in `budget` bytes, between `open` and `close`.
std::string repeated(const std::string& open, const std::function<std::string(std::size_t)>& unit,
                     const std::string& close, std::size_t budget) {
  std::string out = open;
  for (std::size_t i = 0;; ++i) {
    std::string next = unit(i);
    if (out.size() + next.size() + close.size() > budget) break;
    out += next;
  }
  return out + close;
}

std::string signature_with_references(const std::string& xml, std::size_t extra) {
  const std::size_t start = xml.find("<Reference URI=\"#ID_HD_0001\">");
  const std::size_t end = xml.find("</Reference>", start) + std::string("</Reference>").size();
  std::string copies;
  for (std::size_t i = 0; i < extra; ++i) copies += xml.substr(start, end - start);
  return std::string(xml).insert(end, copies);
}

// A real-looking invoice of `lines` goods lines, signed by xmlsec1 with a key made here.
std::string genuine_invoice(int lines) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("sokara-hostile-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto identity = sokara::testing::make_signing_identity(dir, "0312345678");
  sokara::testing::InvoiceTemplate invoice;
  invoice.lines = lines;
  std::string log;
  std::string xml = sokara::testing::sign_with_xmlsec1(sokara::testing::invoice_xml(invoice), identity, dir, &log);
  std::filesystem::remove_all(dir);
  if (xml.empty() || xml.size() > kLimit) {
    std::fprintf(stderr, "could not sign the genuine invoice (%zu bytes): %s\n", xml.size(), log.c_str());
    std::exit(1);
  }
  return xml;
}

// `levels` nested elements <d> (with the attributes `declare(level)`), `leaves` leaves `leaf(i)` inside the deepest,
// and the rest of the room filled with one text.
std::string nested_leaves(int levels, const std::function<std::string(int)>& declare, int leaves,
                          const std::function<std::string(int)>& leaf) {
  std::string payload, close;
  for (int i = 0; i < levels; ++i) {
    payload += "<d" + declare(i) + ">";
    close += "</d>";
  }
  for (int i = 0; i < leaves; ++i) payload += leaf(i);
  payload += close;
  return in_invoice_data(payload + "<Khac>" + std::string(room() - payload.size() - 16, 'y') + "</Khac>");
}

struct Shape {
  const char* name;
  std::function<std::string()> make;
  bool genuine = false;  // a reference point, not a hostile shape: outside the target
};

std::vector<Shape> shapes() {
  return {
      {"a genuine signed invoice of 11 MB (40,000 goods lines)", [] { return genuine_invoice(40'000); }, true},
      {"a genuine signed invoice of 20 MB (72,000 goods lines)", [] { return genuine_invoice(72'000); }, true},
      {"one tag with 2.3 million attributes",
       [] {
         return in_invoice_data(repeated(
             "<Khac", [](std::size_t i) { return " a" + std::to_string(i) + "=\"\""; }, "/>", room()));
       }},
      {"tags of 256 attributes each, up to the tree's node limit",
       [] {
         std::string tag = "<K";
         for (int i = 0; i < 256; ++i) tag += " a" + std::to_string(i) + "=\"\"";
         tag += "/>";
         std::string payload;
         for (int i = 0; i < 1'290; ++i) payload += tag;
         return in_invoice_data(payload + "<Khac>" + std::string(room() - payload.size() - 16, 'y') + "</Khac>");
       }},
      {"tags of 256 attributes each, 20 MB",
       [] {
         std::string tag = "<K";
         for (int i = 0; i < 256; ++i) tag += " a" + std::to_string(i) + "=\"\"";
         tag += "/>";
         return in_invoice_data(repeated(
             "", [&](std::size_t) { return tag; }, "", room()));
       }},
      {"long element paths (250 levels of 4 KB names, distinct leaves)",
       [] {
         std::string open, close;
         for (int i = 0; i < 250; ++i) {
           const std::string name = "N" + std::to_string(i) + std::string(4096, 'x');
           open += "<" + name + ">";
           close = "</" + name + ">" + close;
         }
         return in_invoice_data(repeated(
             open, [](std::size_t i) { return "<L" + std::to_string(i) + ">1</L" + std::to_string(i) + ">"; }, close,
             room()));
       }},
      {"2,000 references to the invoice data",
       [] {
         const std::string padded = in_invoice_data("<Khac>" + std::string(10 * 1024 * 1024, 'x') + "</Khac>");
         return signature_with_references(padded, 1999);
       }},
      {"32 references to 20 MB of invoice data",
       [] {
         const std::string base = signature_with_references(fixture(), 30);
         return replaced(base, "<NDHDon>", "<NDHDon><Khac>" + std::string(kLimit - base.size() - 64, 'x') + "</Khac>");
       }},
      {"16 signatures of 32 references over 20 MB of invoice data",
       [] {
         std::string xml = signature_with_references(fixture(), 30);
         const std::size_t start = xml.find("<Signature ");
         const std::size_t end = xml.find("</Signature>") + std::string("</Signature>").size();
         const std::string signature = xml.substr(start, end - start);
         for (int i = 1; i < 16; ++i) {  // copies with Ids of their own, so that each is verified
           std::string copy = replaced(signature, "Id=\"SellerSignature\"", "Id=\"S" + std::to_string(i) + "\"");
           copy = replaced(copy, "Id=\"SigningTime\"", "Id=\"T" + std::to_string(i) + "\"");
           copy = replaced(copy, "Id=\"SigningTimeObject\"", "Id=\"O" + std::to_string(i) + "\"");
           xml.insert(end, replaced(copy, "URI=\"#SigningTime\"", "URI=\"#T" + std::to_string(i) + "\""));
         }
         return replaced(xml, "<NDHDon>", "<NDHDon><Khac>" + std::string(kLimit - xml.size() - 64, 'x') + "</Khac>");
       }},
      {"one text of 20 MB", [] { return in_invoice_data("<Khac>" + std::string(room() - 16, 'Q') + "</Khac>"); }},
      {"1.3 million empty goods lines",
       [] {
         return replaced(fixture(), "<DSHHDVu>",
                         repeated(
                             "<DSHHDVu>", [](std::size_t) { return std::string("<HHDVu></HHDVu>"); }, "", room()));
       }},
      {"250 levels deep, then 490,000 leaves, up to the tree's node limit",
       [] {
         return nested_leaves(
             250, [](int) { return std::string(); }, 490'000, [](int) { return std::string("<e>1</e>"); });
       }},
      {"64 namespaces in scope over 460,000 prefixed elements, up to the lookup limit",
       [] {
         return nested_leaves(
             63, [](int i) { return " xmlns:p" + std::to_string(i) + "=\"urn:p" + std::to_string(i) + "\""; }, 460'000,
             [](int i) { return "<p" + std::to_string(i % 63) + ":e/>"; });
       }},
      {"250 levels of 1,000 namespace declarations, then 300,000 signature tags",
       [] {
         return nested_leaves(
             250,
             [](int) {
               std::string declarations;
               for (int j = 0; j < 1000; ++j) declarations += " xmlns:p" + std::to_string(j) + "=\"u\"";
               return declarations;
             },
             300'000, [](int i) { return "<p" + std::to_string(i % 1000) + ":Signature/>"; });
       }},
      {"a default namespace above 250 levels, then 490,000 leaves",
       [] {
         return nested_leaves(
             250, [](int i) { return std::string(i == 0 ? " xmlns=\"urn:d\"" : ""); }, 490'000,
             [](int) { return std::string("<e>1</e>"); });
       }},
      {"5 million empty elements",
       [] {
         return in_invoice_data(repeated(
             "", [](std::size_t) { return std::string("<e/>"); }, "", room()));
       }},
  };
}

// Reads and verifies `xml` in this process and prints "seconds cpu_seconds peak_megabytes size outcome".
int measure(const std::string& xml) {
  {
    const double cpu_start = sokara::bench::thread_cpu_ms();
    std::string outcome;
    const double ms = sokara::bench::timed([&] {
      auto invoice = sokara::einvoice_xml::verify_invoice_xml(xml);
      if (!invoice) {
        outcome = "refused: " + invoice.error().substr(0, 90);
      } else if (invoice->signatures.empty()) {
        outcome = "read, no signature, " + std::to_string(invoice->items.size()) + " lines";
      } else {
        const auto& sig = invoice->signatures.front();
        outcome = "read, " + std::to_string(invoice->signatures.size()) + " signature(s): " + sig.mathematical_status;
        if (!sig.warnings.empty()) outcome += "; " + sig.warnings.back().substr(0, 110);
      }
    });
    const double cpu_ms = sokara::bench::thread_cpu_ms() - cpu_start;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %.3f %.1f %zu %s\n", ms / 1e3, cpu_ms / 1e3, static_cast<double>(usage.ru_maxrss) / 1024.0,
                xml.size(), outcome.c_str());
    return xml.size() > kLimit ? 1 : 0;
  }
}

int run_shape(const std::string& name) {
  for (const Shape& shape : shapes()) {
    if (name == shape.name) return measure(shape.make());
  }
  std::fprintf(stderr, "no shape named %s\n", name.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--shape") return run_shape(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--file") {  // one file of one's own, for profiling
    auto bytes = sokara::read_file(argv[2]);
    if (!bytes) {
      std::fprintf(stderr, "%s\n", bytes.error().c_str());
      return 1;
    }
    return measure(*bytes);
  }
  bool all_met = true;
  std::printf("%-62s %8s %8s %9s  %s\n", "shape (file just under 20 MiB)", "wall s", "cpu s", "peak MB", "outcome");
  for (const Shape& shape : shapes()) {
    sokara::ChildLaunch launch;
    launch.argv = {"/proc/self/exe", "--shape", shape.name};
    auto run = sokara::run_child(launch, std::chrono::minutes(5));
    if (!run || !run->succeeded()) {
      std::printf("%-62s failed: %s\n", shape.name, run ? run->err.c_str() : run.error().c_str());
      all_met = false;
      continue;
    }
    double seconds = 0, cpu = 0, megabytes = 0;
    std::size_t size = 0;
    int consumed = 0;
    if (std::sscanf(run->out.c_str(), "%lf %lf %lf %zu %n", &seconds, &cpu, &megabytes, &size, &consumed) < 4) {
      std::printf("%-62s unreadable result: %s\n", shape.name, run->out.c_str());
      all_met = false;
      continue;
    }
    std::string outcome = run->out.substr(static_cast<std::size_t>(consumed));
    if (!outcome.empty() && outcome.back() == '\n') outcome.pop_back();
    // Judged on the process's own processor time: the machine is shared, and waiting for a core is not work done.
    const bool met = shape.genuine || (cpu < kTargetSeconds && megabytes < kTargetMegabytes);
    all_met = all_met && met;
    std::printf("%-62s %8.2f %8.2f %9.0f  %s%s\n", shape.name, seconds, cpu, megabytes,
                shape.genuine ? "[reference] "
                : met         ? ""
                              : "[OVER TARGET] ",
                outcome.c_str());
  }
  std::printf(
      "target: each hostile shape under %.0f s of processor time and %.0f MB (peak resident memory of the whole "
      "process, "
      "input included): %s\n",
      kTargetSeconds, kTargetMegabytes, all_met ? "met" : "NOT met");
  return all_met ? 0 : 2;
}
