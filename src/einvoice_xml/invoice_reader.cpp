#include "einvoice_xml/invoice_reader.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "core/fs.h"
#include "core/digest.h"
#include "core/utf8.h"
#include "einvoice_xml/invoice_checks.h"
#include "einvoice_xml/signature_capture.h"
#include "xml_tokenizer/xml_tokenizer.h"

namespace sokara::einvoice_xml {
namespace {

constexpr std::string_view kTooLarge = "XML vượt giới hạn 20 MB";
constexpr std::string_view kInvoicePath = "HDon/DLHDon";
constexpr std::string_view kLinePath = "HDon/DLHDon/NDHDon/DSHHDVu/HHDVu";
constexpr std::string_view kSummaryPath = "HDon/DLHDon/NDHDon/TToan/THTTLTSuat/LTSuat";

// True when `text` holds "<!DOCTYPE" or "<!ENTITY" in any ASCII letter case, wherever it stands.
bool declares_dtd(std::string_view text) {
  const auto matches_at = [&](std::size_t pos, std::string_view word) {
    if (text.size() - pos < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      char c = text[pos + i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != word[i]) return false;
    }
    return true;
  };
  for (std::size_t pos = text.find("<!"); pos != std::string_view::npos; pos = text.find("<!", pos + 2)) {
    if (matches_at(pos + 2, "DOCTYPE") || matches_at(pos + 2, "ENTITY")) return true;
  }
  return false;
}

// `text` without Unicode white space at either end. Most texts start and end with a visible ASCII character,
// which no Unicode space can be (their UTF-8 forms start and end with bytes above 0x7F); those skip the walk.
std::string_view trim_text(std::string_view text) {
  const auto visible_ascii = [](char c) { return c > 0x20 && c < 0x7F; };
  if (!text.empty() && visible_ascii(text.front()) && visible_ascii(text.back())) return text;
  return trim_unicode_space(text);
}

// The element of a goods line that feeds each member, by local name.
std::string* line_member(InvoiceLine& line, std::string_view local) {
  if (local == "TChat") return &line.nature;
  if (local == "STT") return &line.line_no;
  if (local == "MHHDVu") return &line.code;
  if (local == "THHDVu") return &line.name;
  if (local == "DVTinh") return &line.unit;
  if (local == "SLuong") return &line.quantity;
  if (local == "DGia") return &line.unit_price;
  if (local == "TLCKhau") return &line.discount_rate;
  if (local == "STCKhau") return &line.discount_amount;
  if (local == "ThTien") return &line.amount;
  if (local == "TSuat") return &line.tax_rate;
  return nullptr;
}

std::string* summary_member(InvoiceTaxSummary& summary, std::string_view local) {
  if (local == "TSuat") return &summary.tax_rate;
  if (local == "ThTien") return &summary.taxable_amount;
  if (local == "TThue") return &summary.tax_amount;
  return nullptr;
}

// The texts met directly inside elements, by element path (local names joined by "/"); a lookup gives the first.
class InvoicePathTable {
 public:
  void add(const std::string& path, std::string_view text) {
    if (first_.find(path) == first_.end()) first_.emplace(path, text);
  }
  // The first text met under `path`, or the empty text.
  const std::string& first(const std::string& path) const {
    static const std::string kEmpty;
    const auto it = first_.find(path);
    return it == first_.end() ? kEmpty : it->second;
  }

 private:
  std::unordered_map<std::string, std::string> first_;
};

// The party (name, tax code, address) under `prefix` ("HDon/DLHDon/NDHDon/NBan").
InvoiceParty read_invoice_party(const InvoicePathTable& table, std::string_view prefix) {
  const std::string p(prefix);
  return InvoiceParty{table.first(p + "/Ten"), table.first(p + "/MST"), table.first(p + "/DChi")};
}

// One pass over the text: the element path, the path table, goods lines, tax summaries and signatures.
class StreamingPass {
 public:
  Status run(std::string_view text) {
    XmlTokenizer tokenizer(text);
    XmlToken token;
    while (true) {
      Status read = tokenizer.next(token);
      if (!read) return Err{fmt::format("XML không well-formed: {}", read.error())};
      Status step;
      switch (token.kind) {
        case XmlTokenKind::End:
          return Status::Ok();
        case XmlTokenKind::StartTag:
          step = start_tag(token);
          break;
        case XmlTokenKind::EmptyTag:
          step = capture.empty_tag(path_, xml_local_name(token.name), token.attributes);
          break;
        case XmlTokenKind::EndTag:
          end_tag();
          break;
        case XmlTokenKind::Text:
          step = text_run(token.content);
          break;
        default:  // CDATA, comments, instructions and declarations carry nothing that is read
          break;
      }
      if (!step) return step;
    }
  }

  int invoice_count = 0;
  bool has_id = false;
  std::string id;
  InvoicePathTable table;
  std::vector<InvoiceLine> items;
  std::vector<InvoiceTaxSummary> tax_summaries;
  SignatureCapture capture;

 private:
  Status start_tag(const XmlToken& token) {
    const std::string_view local = xml_local_name(token.name);
    marks_.push_back(path_.size());
    locals_.push_back(local);
    if (!path_.empty()) path_ += '/';
    path_ += local;

    if (path_ == kInvoicePath) {
      ++invoice_count;
      for (const XmlAttribute& a : token.attributes) {
        if (xml_local_name(a.name) != "Id") continue;
        std::string value;
        if (Status s = xml_decode_references(a.raw_value, value); !s) return s;
        id = std::move(value);  // a later Id replaces an earlier one
        has_id = true;
      }
    } else if (path_ == kLinePath) {
      line_.emplace();  // a line still open is dropped
    } else if (path_ == kSummaryPath) {
      summary_.emplace();
    }
    return capture.start_tag(path_, local, token.attributes);
  }

  void end_tag() {
    const std::string_view local = locals_.back();
    if (local == "HHDVu" && path_ == kLinePath && line_) {
      items.push_back(std::move(*line_));
      line_.reset();
    } else if (local == "LTSuat" && path_ == kSummaryPath && summary_) {
      tax_summaries.push_back(std::move(*summary_));
      summary_.reset();
    }
    capture.end_tag(local);
    path_.resize(marks_.back());
    marks_.pop_back();
    locals_.pop_back();
  }

  Status text_run(std::string_view raw) {
    std::string_view text = raw;
    if (raw.find('&') != std::string_view::npos) {  // most runs hold no reference and are read in place
      decoded_.clear();
      if (Status s = xml_decode_references(raw, decoded_); !s) return s;
      text = decoded_;
    }
    const std::string_view value = trim_text(text);
    if (value.empty()) return Status::Ok();
    table.add(path_, value);
    const std::string_view local = locals_.empty() ? std::string_view{} : locals_.back();
    if (line_) {
      if (std::string* member = line_member(*line_, local)) *member = value;
    }
    if (summary_) {
      if (std::string* member = summary_member(*summary_, local)) *member = value;
    }
    capture.text(local, value);
    return Status::Ok();
  }

  std::string path_;
  std::vector<std::size_t> marks_;
  std::vector<std::string_view> locals_;
  std::optional<InvoiceLine> line_;
  std::optional<InvoiceTaxSummary> summary_;
  std::string decoded_;
};

}  // namespace

Result<ParsedInvoice> parse_invoice_xml(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return Err{ec.message()};
  if (size > kMaxInvoiceXmlBytes) return Err{std::string(kTooLarge)};
  auto bytes = read_file(path);
  if (!bytes) return bytes.err();
  return verify_invoice_xml(*bytes);
}

Result<ParsedInvoice> verify_invoice_xml(std::string_view bytes) {
  if (bytes.size() > kMaxInvoiceXmlBytes) return Err{std::string(kTooLarge)};
  if (!is_valid_utf8(bytes)) return Err{"XML phải dùng UTF-8"};
  std::string_view text = bytes;
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (declares_dtd(text)) return Err{"XML chứa DTD/ENTITY không được phép"};

  StreamingPass pass;
  if (Status s = pass.run(text); !s) return s.err();
  if (pass.invoice_count != 1) {
    return Err{fmt::format("XML phải chứa đúng một HDon/DLHDon, tìm thấy {}", pass.invoice_count)};
  }
  if (!pass.has_id || trim_unicode_space(pass.id).empty()) {
    return Err{"DLHDon thiếu thuộc tính Id để ràng buộc chữ ký"};
  }

  const InvoicePathTable& t = pass.table;
  ParsedInvoice invoice;
  invoice.sha256 = sha256_hex(bytes);
  invoice.document_id = std::move(pass.id);
  invoice.version = t.first("HDon/DLHDon/TTChung/PBan");
  invoice.invoice_type = t.first("HDon/DLHDon/TTChung/THDon");
  invoice.template_code = t.first("HDon/DLHDon/TTChung/KHMSHDon");
  invoice.serial = t.first("HDon/DLHDon/TTChung/KHHDon");
  invoice.invoice_no = t.first("HDon/DLHDon/TTChung/SHDon");
  invoice.issue_date = t.first("HDon/DLHDon/TTChung/NLap");
  invoice.currency = t.first("HDon/DLHDon/TTChung/DVTTe");
  invoice.exchange_rate = t.first("HDon/DLHDon/TTChung/TGia");
  invoice.payment_method = t.first("HDon/DLHDon/TTChung/HTTToan");
  invoice.provider_tax_code = t.first("HDon/DLHDon/TTChung/MSTTCGP");
  invoice.tax_authority_code = t.first("HDon/MCCQT");
  invoice.seller = read_invoice_party(t, "HDon/DLHDon/NDHDon/NBan");
  invoice.buyer = read_invoice_party(t, "HDon/DLHDon/NDHDon/NMua");
  invoice.items = std::move(pass.items);
  invoice.tax_summaries = std::move(pass.tax_summaries);
  invoice.subtotal = t.first("HDon/DLHDon/NDHDon/TToan/TgTCThue");
  invoice.tax_total = t.first("HDon/DLHDon/NDHDon/TToan/TgTThue");
  invoice.discount_total = t.first("HDon/DLHDon/NDHDon/TToan/TTCKTMai");
  invoice.grand_total = t.first("HDon/DLHDon/NDHDon/TToan/TgTTTBSo");
  invoice.amount_in_words = t.first("HDon/DLHDon/NDHDon/TToan/TgTTTBChu");
  invoice.signatures = pass.capture.take();

  verify_invoice_signatures(text, invoice);
  check_business_rules(invoice);
  set_schema_status(invoice);
  return invoice;
}

}  // namespace sokara::einvoice_xml
