// The tree the e-invoice reader builds from its own tokens is the tree libxml2 builds from the same text: whenever
// the reader builds one, libxml2 accepts the text too, and both trees have the same canonical form, comments
// included. The text is first screened as the reader screens a file (UTF-8, XML characters, no DTD).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/utf8.h"
#include "einvoice_xml/canonical_xml.h"
#include "einvoice_xml/token_tree.h"
#include "einvoice_xml/xml_dom.h"
#include "xml_tokenizer/xml_tokenizer.h"

namespace {

using namespace sokara::einvoice_xml;

class TextSink : public CanonicalSink {
 public:
  sokara::Status write(std::string_view bytes) override {
    out.append(bytes);
    return sokara::Status::Ok();
  }
  std::string out;
};

std::string canonical(const xmlDoc* doc) {
  TextSink sink;
  const CanonicalMethod method{CanonicalMode::C14n10, true, {}};
  sokara::Status written = write_canonical_xml(doc, {}, method, sink);
  return written ? sink.out : "error: " + written.error();
}

bool declares_dtd(std::string_view text) {
  for (std::size_t at = text.find("<!"); at != std::string_view::npos; at = text.find("<!", at + 2)) {
    const char next = at + 2 < text.size() ? text[at + 2] : '\0';
    if (next == 'D' || next == 'd' || next == 'E' || next == 'e') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!sokara::is_valid_utf8(text) || sokara::find_forbidden_xml_character(text) || declares_dtd(text)) return 0;
  sokara::XmlTokenizer tokenizer(text);
  TokenTree tree;
  sokara::XmlToken token;
  do {
    if (!tokenizer.next(token)) return 0;
    tree.add(token);
  } while (token.kind != sokara::XmlTokenKind::End);
  xmlDoc* built = tree.tree();
  if (!built) return 0;
  QuietLibxml2 quiet;
  auto parsed = XmlDom::parse(text);
  if (!parsed) std::abort();  // the reader built a tree of a text that libxml2 refuses
  if (canonical(built) != canonical(parsed->doc())) std::abort();
  return 0;
}
