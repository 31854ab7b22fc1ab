// The canonicaliser against libxml2's own xmlC14NExecute, byte for byte: hand-written documents that exercise each
// namespace and xml: attribute rule, and seeded random documents, for every subtree as the apex (with and without an
// excluded subtree), the whole document, and every method.
#include "einvoice_xml/canonical_xml.h"

#include <gtest/gtest.h>
#include <libxml/c14n.h>
#include <libxml/parser.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "einvoice_xml/fixture_files.h"
#include "einvoice_xml/xml_dom.h"
#include "support/result_assert.h"

namespace sokara::einvoice_xml {
namespace {

// The part of a document to render. A null apex means the whole document, and a null excluded
// means that nothing is left out.
struct ReferenceSet {
  const xmlNode* apex;
  const xmlNode* excluded;
};

// The node-set as libxml2 is asked for it: the subtree of the apex (everything when null) without the excluded one.
int reference_visible(void* data, xmlNodePtr node, xmlNodePtr parent) {
  const auto* set = static_cast<const ReferenceSet*>(data);
  // libxml2 passes a namespace declaration as a node pointer although it is an xmlNs, which has no
  // parent field to follow. Declarations and attributes are therefore judged by the element that
  // libxml2 hands over as their parent.
  const xmlNode* probe = (node->type == XML_NAMESPACE_DECL || node->type == XML_ATTRIBUTE_NODE) ? parent : node;
  bool inside = set->apex == nullptr;
  for (const xmlNode* n = probe; n; n = n->parent) {
    // The walk goes on to the top even after the apex is met, so an excluded node anywhere among
    // the ancestors wins. With apex r and excluded s inside it, a text in s stops at s and gives 0
    // before r is reached.
    if (n == set->excluded) return 0;
    if (n == set->apex) inside = true;
  }
  return inside ? 1 : 0;
}

int append_to_string(void* context, const char* buffer, int len) {
  static_cast<std::string*>(context)->append(buffer, static_cast<std::size_t>(len));
  // Returning the full length tells libxml2 that all bytes were taken; a negative value would mean
  // a write error.
  return len;
}

// libxml2's rendering, or "error" when it fails.
std::string libxml2_canonical(xmlDoc* doc, ReferenceSet set, const CanonicalMethod& method) {
  std::string out;
  xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(append_to_string, nullptr, &out, nullptr);
  std::vector<xmlChar*> prefixes;
  // The API wants non-const pointers. They point into the strings of the method, which must
  // outlive the call.
  for (const std::string& p : method.inclusive_prefixes) prefixes.push_back(const_cast<xmlChar*>(BAD_CAST p.c_str()));
  // libxml2 finds the end of the prefix list by this null pointer, as no length is passed.
  prefixes.push_back(nullptr);
  const int mode = method.mode == CanonicalMode::C14n10   ? XML_C14N_1_0
                   : method.mode == CanonicalMode::C14n11 ? XML_C14N_1_1
                                                          : XML_C14N_EXCLUSIVE_1_0;
  const int written = xmlC14NExecute(doc, reference_visible, &set, mode,
                                     method.mode == CanonicalMode::Exclusive10 ? prefixes.data() : nullptr,
                                     method.with_comments ? 1 : 0, buffer);
  // Closing flushes what is still buffered into the string and frees the buffer. The string may be
  // read only after this, or its end could be absent.
  xmlOutputBufferClose(buffer);
  return written < 0 ? "error" : out;
}

class StringSink : public CanonicalSink {
 public:
  Status write(std::string_view bytes) override {
    out.append(bytes);
    return Status::Ok();
  }
  std::string out;
};

std::string ours(xmlDoc* doc, ReferenceSet set, const CanonicalMethod& method) {
  StringSink sink;
  // A failure becomes the same word that the reference gives, so a document refused by both sides
  // compares equal, and whatever was written before the failure is dropped.
  Status s = write_canonical_xml(doc, {set.apex, set.excluded}, method, sink);
  return s ? sink.out : "error";
}

// Six methods, each with and without comments. The prefix lists cover the default namespace, a
// prefix that no document declares, the built-in xml prefix, and one that is repeated and out of
// order.
std::vector<CanonicalMethod> all_methods() {
  std::vector<CanonicalMethod> out;
  for (bool comments : {false, true}) {
    out.push_back({CanonicalMode::C14n10, comments, {}});
    out.push_back({CanonicalMode::C14n11, comments, {}});
    out.push_back({CanonicalMode::Exclusive10, comments, {}});
    out.push_back({CanonicalMode::Exclusive10, comments, {"#default"}});
    out.push_back({CanonicalMode::Exclusive10, comments, {"a", "b", "xml", "none"}});
    out.push_back({CanonicalMode::Exclusive10, comments, {"b", "#default", "a", "b"}});
  }
  return out;
}

std::string describe(const CanonicalMethod& m) {
  std::string out = m.mode == CanonicalMode::C14n10 ? "c14n10" : m.mode == CanonicalMode::C14n11 ? "c14n11" : "exc";
  if (m.with_comments) out += "+comments";
  for (const std::string& p : m.inclusive_prefixes) out += " " + p;
  return out;
}

std::vector<const xmlNode*> elements_of(const xmlDoc* doc) {
  std::vector<const xmlNode*> out;
  std::vector<const xmlNode*> stack{xmlDocGetRootElement(doc)};
  while (!stack.empty()) {
    const xmlNode* n = stack.back();
    stack.pop_back();
    out.push_back(n);
    std::vector<const xmlNode*> children;
    for (const xmlNode* c = n->children; c; c = c->next) {
      if (c->type == XML_ELEMENT_NODE) children.push_back(c);
    }
    // Children are pushed in reverse so that the first one is popped next. The result is in
    // document order, and the code that picks an apex and its neighbour relies on that.
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return out;
}

// Every element as the apex (every few on large documents), alone and with the next element excluded, plus the whole
// document with and without an excluded element, under every method.
void expect_same_as_libxml2(const std::string& xml, const std::string& label) {
  // The sets below hold raw pointers into this tree, so it has to stay alive until the last
  // comparison.
  auto dom = XmlDom::parse(xml);
  ASSERT_OK(dom) << label << ": " << dom.error();
  xmlDoc* doc = dom->doc();
  const std::vector<const xmlNode*> elements = elements_of(doc);
  // Up to 47 elements the step is 1 and each is used as an apex. With 100 elements it is 100 / 24
  // = 4, which gives 25 of them.
  const std::size_t step = std::max<std::size_t>(1, elements.size() / 24);
  std::vector<ReferenceSet> sets{{nullptr, nullptr}};
  for (std::size_t i = 0; i < elements.size(); i += step) {
    sets.push_back({elements[i], nullptr});
    // In document order the next element is the first child when there is one, so the exclusion
    // cuts into the subtree. After a leaf it lies outside the apex, and the exclusion must then
    // change nothing.
    if (i + 1 < elements.size()) sets.push_back({elements[i], elements[i + 1]});
    if (i > 0) sets.push_back({nullptr, elements[i]});
  }
  for (const CanonicalMethod& method : all_methods()) {
    for (const ReferenceSet& set : sets) {
      const std::string expected = libxml2_canonical(doc, set, method);
      // The assertion ends only this function. A caller that wants to stop as well has to ask for
      // a fatal failure itself.
      ASSERT_EQ(ours(doc, set, method), expected)
          << label << ", " << describe(method) << ", apex "
          << (set.apex ? reinterpret_cast<const char*>(set.apex->name) : "(document)") << ", excluded "
          << (set.excluded ? reinterpret_cast<const char*>(set.excluded->name) : "(none)");
    }
  }
}

TEST(CanonicalXml, SameAsLibxml2OnNamespaceAndAttributeRules) {
  const std::vector<std::pair<std::string, std::string>> documents = {
      {"DefaultsAndUndeclaring",
       "<r xmlns=\"http://d.example/1\" xmlns:a=\"http://a.example/\"><x><y xmlns=\"\"><z xmlns=\"http://d.example/2\">"
       "<w/></z><v xmlns=\"\"/></y></x><a:p a:q=\"1\" b=\"2\"/></r>"},
      {"RedeclaredAndUnused",
       "<a:r xmlns:a=\"http://a.example/\" xmlns:b=\"http://b.example/\" xmlns:c=\"urn:c\"><a:s "
       "xmlns:a=\"http://a.example/\">"
       "<b:t xmlns:b=\"http://b2.example/\" b:u=\"x\" c:v=\"y\" w=\"z\"/></a:s><e "
       "xmlns:b=\"http://b.example/\"/></a:r>"},
      {"AttributeOrder",
       "<r xmlns:z=\"http://a.example/\" xmlns:y=\"http://b.example/\"><e b=\"1\" a=\"2\" y:c=\"3\" z:d=\"4\" "
       "z:a=\"5\" "
       "y:a=\"6\"/></r>"},
      {"XmlAttributes",
       "<r xml:lang=\"vi\" xml:space=\"preserve\" xml:base=\"http://example.org/dir/\" xml:id=\"r1\"><m "
       "xml:base=\"sub/\">"
       "<n xml:lang=\"en\"><o xml:base=\"../x/\"><p/></o></n></m><q xml:base=\"\"/></r>"},
      {"DotBase", "<r xml:base=\"http://example.org/a/b/..\"><s xml:base=\"c.\"><t xml:base=\"d\"/></s></r>"},
      {"Escaping", "<r a=\"&lt;&amp;&quot;&#9;&#10;&#13;'&gt;\">&lt;&amp;&gt;&#13;\"'<![CDATA[<&>]]>x&#x1EA1;</r>"},
      {"CommentsAndInstructions",
       "<?first a?><!--before--><r><!--in--><?pi  data ?><?empty?><s>t</s></r><!--after--><?last?>"},
      {"SignatureLike",
       "<HDon><DLHDon Id=\"A\"><NBan><Ten>Công ty &amp; con</Ten></NBan></DLHDon><DSCKS><NBan>"
       "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference URI=\"#A\"/></SignedInfo>"
       "<Object><SigningTime xmlns=\"urn:t\">2025</SigningTime></Object></Signature></NBan></DSCKS></HDon>"},
      {"PrefixedEverything",
       "<p:r xmlns:p=\"http://p.example/\" xmlns=\"http://d.example/\"><p:s><t xmlns:q=\"http://q.example/\" q:u=\"1\">"
       "<q:v/></t></p:s></p:r>"},
  };
  // The loop does not stop at a failed document: the others are still compared, each under its own
  // name.
  for (const auto& [name, xml] : documents) expect_same_as_libxml2(xml, name);
  expect_same_as_libxml2(sokara::testing::einvoice_fixture("signed_sha256.xml"), "signed_sha256.xml");
  expect_same_as_libxml2(sokara::testing::einvoice_fixture("signed_prefixed_signature.xml"), "prefixed");
}

// Seeded random documents over a small pool of prefixes, URIs and names, so that redeclarations, shadowing and
// undeclaring meet in every combination.
std::string random_document(std::mt19937& rng) {
  const char* prefixes[] = {"a", "b", "c"};
  const char* uris[] = {"http://u1.example/", "http://u2.example/", "urn:u3"};
  const char* names[] = {"e", "f", "g"};
  // Gives 0 to n - 1. The standard fixes the output of mt19937 but not that of its distributions,
  // so taking the remainder keeps the documents the same with each standard library.
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::string out;
  std::vector<std::vector<std::string>> scopes{{}};  // prefixes declared on each open element and above
  // The whole document shares this budget of 12 to 21 elements below the root, whatever their
  // depth.
  int budget = 12 + pick(10);
  std::function<void(int)> element = [&](int depth) {
    std::vector<std::string> declared = scopes.back();
    std::string name;
    std::string attributes;
    // One element in three sets the default namespace, and a third of those set it to empty. That
    // is allowed for the default alone: XML namespaces 1.0 forbids undeclaring a prefix.
    if (pick(3) == 0) attributes += std::string(" xmlns=\"") + (pick(3) == 0 ? "" : uris[pick(3)]) + "\"";
    for (int i = 0; i < 3; ++i) {
      if (pick(4) != 0) continue;
      attributes += std::string(" xmlns:") + prefixes[i] + "=\"" + uris[pick(3)] + "\"";
      // A prefix redeclared further down is listed twice, which only makes it more likely to be
      // picked.
      declared.push_back(prefixes[i]);
    }
    const auto declared_prefix = [&]() -> std::string {
      return declared.empty() ? std::string()
                              : declared[static_cast<std::size_t>(pick(static_cast<int>(declared.size())))];
    };
    // The element may use a prefix declared on its own tag, as the list already includes those.
    // When nothing is declared yet, the name stays without a prefix.
    std::string prefix = pick(2) == 0 ? declared_prefix() : std::string();
    name = (prefix.empty() ? "" : prefix + ":") + names[pick(3)];
    std::vector<std::string> used;
    for (int i = 0; i < 3; ++i) {
      if (pick(3) != 0) continue;
      std::string p = pick(2) == 0 ? declared_prefix() : std::string();
      // The index keeps the local names apart. Otherwise two prefixes bound to the same URI could
      // produce the same attribute twice, and the document would not be well-formed.
      const std::string local = std::string("t") + std::to_string(i);
      attributes += " " + (p.empty() ? "" : p + ":") + local + "=\"v" + std::to_string(pick(5)) + "\"";
    }
    if (pick(6) == 0) attributes += " xml:lang=\"l" + std::to_string(pick(3)) + "\"";
    if (pick(8) == 0) attributes += " xml:space=\"preserve\"";
    if (pick(8) == 0) attributes += " xml:base=\"d" + std::to_string(pick(3)) + "/\"";
    out += "<" + name + attributes + ">";
    // Children start from this copy, and removing it after them keeps a sibling from using
    // prefixes declared here.
    scopes.push_back(declared);
    // Besides chance, two limits end the recursion: the shared budget, and a depth of at most 6
    // with the root at 0.
    while (budget > 0 && depth < 6 && pick(3) != 0) {
      --budget;
      if (pick(5) == 0) out += "<!--c-->";
      if (pick(4) == 0) out += "x&amp;y";
      element(depth + 1);
    }
    scopes.pop_back();
    out += "</" + name + ">";
  };
  element(0);
  return out;
}

TEST(CanonicalXml, SameAsLibxml2OnSeededRandomDocuments) {
  std::mt19937 rng(20250115);
  int tried = 0;
  for (int i = 0; i < 60; ++i) {
    const std::string xml = random_document(rng);
    if (!XmlDom::parse(xml).ok()) continue;  // an undeclared prefix: not a namespace-well-formed document
    ++tried;
    expect_same_as_libxml2(xml, "random document " + std::to_string(i) + ": " + xml);
    // The comparison's assertions return only from the helper, so without this test a failure
    // would be followed by the remaining documents.
    if (::testing::Test::HasFatalFailure()) return;
  }
  // Guards against a run that passes because nearly all documents were skipped: at least 41 of the
  // 60 must parse.
  EXPECT_GT(tried, 40);
}

TEST(CanonicalXml, RelativeNamespaceFails) {
  auto dom = XmlDom::parse("<r xmlns:a=\"relative/path\"><a:s/></r>");
  // Parsing must succeed, as a relative namespace URI is still well-formed XML. It is the
  // canonical form that has to refuse it, on both sides.
  ASSERT_OK(dom);
  StringSink sink;
  EXPECT_FALSE(write_canonical_xml(dom->doc(), {}, {}, sink).ok());
  EXPECT_EQ(libxml2_canonical(dom->doc(), {nullptr, nullptr}, {}), "error");
}

TEST(CanonicalXml, SinkFailureStopsTheWalk) {
  class Refusing : public CanonicalSink {
   public:
    Status write(std::string_view bytes) override {
      ++calls;
      seen += bytes.size();
      // The sink fails at its first call, and this exact message must come back to the caller.
      return Err::failed("đủ rồi");
    }
    int calls = 0;
    std::size_t seen = 0;
  } sink;
  std::string xml = "<r>";
  // Each element is 17 bytes, so the document has about 340,000. That is far more than should be
  // gathered before the first write.
  for (int i = 0; i < 20000; ++i) xml += "<e>" + std::string(10, 'x') + "</e>";
  xml += "</r>";
  auto dom = XmlDom::parse(xml);
  ASSERT_OK(dom);
  Status s = write_canonical_xml(dom->doc(), {}, {}, sink);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "đủ rồi");
  // A second call would mean that the walk went on after the failure. The next check shows that
  // the output comes in pieces, since the first write holds less than the whole document.
  EXPECT_EQ(sink.calls, 1);
  EXPECT_LT(sink.seen, xml.size());
}

}  // namespace
}  // namespace sokara::einvoice_xml
