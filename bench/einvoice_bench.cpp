// Throughput of the e-invoice reader: typical signed invoices (5, 10 and 20 goods lines, signed by xmlsec1) read and
// verified in a loop on one thread, rounds alternating with libxmlsec1 verifying the same invoices in this process
// (parsed by libxml2, its Ids registered as `xmlsec1 --id-attr` does, the certificate in KeyInfo used unverified as
// `--insecure` does). Prints the medians in invoices per CPU second, the median of each round pair's ratio, and the
// goals.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <xmlsec/crypto.h>
#include <xmlsec/keysmngr.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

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
// The goals are judged on the core's own time (bench::thread_cpu_ms): the machine is shared. Invoices per CPU second,
// and the reader's rate beside libxmlsec1's in the same rounds.
constexpr double kGoal = 5000;
constexpr double kGoalRatio = 5;
constexpr int kPerRound = 1500;
constexpr int kRounds = 7;

bool ours_verifies(const std::string& xml) {
  auto invoice = sokara::einvoice_xml::verify_invoice_xml(xml);
  return invoice && invoice->signatures.size() == 1 &&
         invoice->signatures[0].mathematical_status == "valid_untrusted_certificate";
}

// Registers the Id attribute of every element named `name` as an XML ID, as `xmlsec1 --id-attr:Id name` does.
void register_ids(xmlDoc* doc, xmlNode* node, const char* name) {
  for (xmlNode* n = node; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (xmlStrEqual(n->name, BAD_CAST name)) {
      if (xmlAttr* id = xmlHasProp(n, BAD_CAST "Id")) {
        xmlChar* value = xmlNodeListGetString(doc, id->children, 1);
        if (value) xmlAddID(nullptr, doc, value, id);
        xmlFree(value);
      }
    }
    register_ids(doc, n->children, name);
  }
}

class Xmlsec {
 public:
  Xmlsec() {
    xmlInitParser();
    ok_ =
        xmlSecInit() >= 0 && xmlSecCheckVersion() == 1 && xmlSecCryptoAppInit(nullptr) >= 0 && xmlSecCryptoInit() >= 0;
    manager_ = ok_ ? xmlSecKeysMngrCreate() : nullptr;
    ok_ = manager_ && xmlSecCryptoAppDefaultKeysMngrInit(manager_) >= 0;
  }
  ~Xmlsec() {
    if (manager_) xmlSecKeysMngrDestroy(manager_);
    xmlSecCryptoShutdown();
    xmlSecCryptoAppShutdown();
    xmlSecShutdown();
  }
  bool ready() const { return ok_; }

  bool verifies(const std::string& xml) {
    xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "invoice.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return false;
    register_ids(doc, xmlDocGetRootElement(doc), "DLHDon");
    register_ids(doc, xmlDocGetRootElement(doc), "SignatureProperty");
    bool valid = false;
    xmlNode* signature = xmlSecFindNode(xmlDocGetRootElement(doc), xmlSecNodeSignature, xmlSecDSigNs);
    xmlSecDSigCtx* ctx = signature ? xmlSecDSigCtxCreate(manager_) : nullptr;
    if (ctx) {
      ctx->keyInfoReadCtx.flags |= XMLSEC_KEYINFO_FLAGS_X509DATA_DONT_VERIFY_CERTS;
      valid = xmlSecDSigCtxVerify(ctx, signature) >= 0 && ctx->status == xmlSecDSigStatusSucceeded;
      xmlSecDSigCtxDestroy(ctx);
    }
    xmlFreeDoc(doc);
    return valid;
  }

 private:
  bool ok_ = false;
  xmlSecKeysMngr* manager_ = nullptr;
};

struct Rates {
  std::vector<double> cpu;
  std::vector<double> wall;
};

// One round over the invoices; false when one was not read as validly signed (a fast failure is never counted).
template <class Verify>
bool round(const std::vector<std::string>& invoices, Verify verify, Rates& rates) {
  const auto start = Clock::now();
  const double cpu_start = sokara::bench::thread_cpu_ms();
  for (int i = 0; i < kPerRound; ++i) {
    if (!verify(invoices[static_cast<std::size_t>(i) % invoices.size()])) return false;
  }
  rates.cpu.push_back(kPerRound * 1e3 / (sokara::bench::thread_cpu_ms() - cpu_start));
  rates.wall.push_back(kPerRound / std::chrono::duration<double>(Clock::now() - start).count());
  return true;
}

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
  Xmlsec xmlsec;
  if (!xmlsec.ready()) {
    std::fprintf(stderr, "libxmlsec1 could not be initialised\n");
    return 1;
  }
  Rates ours;
  Rates theirs;
  for (int r = 0; r < kRounds; ++r) {
    if (!round(invoices, ours_verifies, ours)) {
      std::fprintf(stderr, "an invoice was not read as validly signed by the reader\n");
      return 1;
    }
    if (!round(
            invoices, [&](const std::string& xml) { return xmlsec.verifies(xml); }, theirs)) {
      std::fprintf(stderr, "an invoice was not verified by libxmlsec1\n");
      return 1;
    }
  }
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.cpu.size(); ++i) ratios.push_back(ours.cpu[i] / theirs.cpu[i]);
  const double median = sokara::bench::median(ours.cpu);
  const double ratio = sokara::bench::median(ratios);
  const bool met = median >= kGoal && ratio >= kGoalRatio;
  std::printf(
      "e-invoice read+verify (5/10/20 lines, one thread, %d rounds of %d alternating):\n"
      "  reader:     median %.0f invoices per CPU second (wall-clock median %.0f/s; goal >= %.0f)\n"
      "  libxmlsec1: median %.0f invoices per CPU second (wall-clock median %.0f/s), parse and verify\n"
      "  reader/libxmlsec1, per round pair: median %.2fx (goal >= %.0fx): %s\n",
      kRounds, kPerRound, median, sokara::bench::median(ours.wall), kGoal, sokara::bench::median(theirs.cpu),
      sokara::bench::median(theirs.wall), ratio, kGoalRatio, met ? "met" : "NOT met");
  return met ? 0 : 2;
}
