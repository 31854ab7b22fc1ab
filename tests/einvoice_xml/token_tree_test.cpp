// The tree built from the reader's tokens against the tree libxml2's parser builds from the same text, node for
// node: every fixture and hand-written documents with each rule of line ends, references, attribute values and
// namespaces; and the documents it must leave to libxml2, for which it builds nothing.
#include "einvoice_xml/token_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "einvoice_xml/fixture_files.h"
#include "einvoice_xml/xml_dom.h"
#include "support/result_assert.h"

namespace sokara::einvoice_xml {
namespace {

// libxml2 leaves unset strings null, such as the prefix of a default namespace. Null and empty are
// written alike, so a difference between them does not count.
std::string text_of(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// How many elements up the declaration `ns` stands ("doc" for the predefined xml one, "?" when nowhere).
std::string declared_at(const xmlNode* node, const xmlNs* ns) {
  // Compares pointers, not names, to show which declaration a node is bound to even when two
  // declare the same URI. In the nested namespaces case, f declares "urn:a" again and must give 0;
  // bound to the equal declaration on r, two levels up, it would give 2.
  int steps = 0;
  for (const xmlNode* n = node; n && n->type == XML_ELEMENT_NODE; n = n->parent, ++steps) {
    for (const xmlNs* d = n->nsDef; d; d = d->next) {
      if (d == ns) return std::to_string(steps);
    }
  }
  // libxml2 keeps the predefined xml namespace on the document in oldNs, not in any element's
  // nsDef, so the walk above cannot find it.
  return node->doc && ns == node->doc->oldNs ? "doc" : "?";
}

std::string describe_ns(const xmlNode* owner, const xmlNs* ns) {
  if (!ns) return "";
  return "{" + text_of(ns->prefix) + "=" + text_of(ns->href) + "@" + declared_at(owner, ns) + "}";
}

// Everything of a tree that canonical form, identifiers and the signature reader look at, written out.
void dump(const xmlNode* node, int depth, std::string& out) {
  // Siblings are handled by the loop and only children by recursion. The node type is written as a
  // number, so text and a CDATA section with equal content still differ.
  for (; node; node = node->next) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += std::to_string(node->type) + " " + text_of(node->name);
    if (node->type == XML_ELEMENT_NODE) {
      out += describe_ns(node, node->ns);
      for (const xmlNs* d = node->nsDef; d; d = d->next) out += " xmlns:" + text_of(d->prefix) + "=" + text_of(d->href);
      for (const xmlAttr* a = node->properties; a; a = a->next) {
        // An attribute's value is held in child nodes. Joining them compares the value itself, not
        // how it is divided into nodes.
        std::string value;
        for (const xmlNode* c = a->children; c; c = c->next) value += text_of(c->content);
        out += " @" + text_of(a->name) + describe_ns(node, a->ns) + "=[" + value + "]";
      }
    } else {
      out += " [" + text_of(node->content) + "]";
    }
    out += "\n";
    if (node->type == XML_ELEMENT_NODE) dump(node->children, depth + 1, out);
  }
}

// Starts at the document's first child rather than at the root element, so comments and
// instructions before and after the root are compared too.
std::string dump(const xmlDoc* doc) {
  std::string out;
  dump(doc->children, 0, out);
  return out;
}

// The builder after every token of `text`; its tree is null when it left the text to libxml2.
std::unique_ptr<TokenTree> built_from_tokens(std::string_view text) {
  XmlTokenizer tokenizer(text);
  auto tree = std::make_unique<TokenTree>();
  XmlToken token;
  // The End token is added as well, before the loop stops. When the tokenizer reports an error,
  // the tree is abandoned, so a text that was read only in part cannot leave a partial tree
  // behind.
  do {
    if (!tokenizer.next(token)) {
      tree->abandon();
      break;
    }
    tree->add(token);
  } while (token.kind != XmlTokenKind::End);
  return tree;
}

// For a case with `built` false, the test checks only that no tree was made, not what libxml2 does
// with the text.
struct Case {
  std::string name;
  std::string xml;
  bool built = true;  // false: left to libxml2
};
// GoogleTest finds this by its name and prints the case's name in messages.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TokenTreeCase : public ::testing::TestWithParam<Case> {};

TEST_P(TokenTreeCase, BuildsWhatLibxml2BuildsOrNothing) {
  const Case& c = GetParam();
  const auto built = built_from_tokens(c.xml);
  // Works in both directions: a tree for a document that had to be left to libxml2 fails just like
  // a missing one. Those documents are not all malformed: AdjacentSections and NonAsciiName are
  // well-formed XML, DuplicateAttribute is not.
  ASSERT_EQ(built->tree() != nullptr, c.built);
  if (!built->tree()) return;
  auto parsed = XmlDom::parse(c.xml);
  ASSERT_OK(parsed);
  EXPECT_EQ(dump(built->tree()), dump(parsed->doc()));
}

// In an attribute, a literal line end or tab becomes a space, so "1\r\n2\tz\n" reads "1 2 z ",
// while &#10; and &#9; keep the real characters. In text, "\r\n" and a lone "\r" become "\n", but
// &#13; stays a carriage return. The case names become part of the test names, so they have to be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    EinvoiceXml, TokenTreeCase,
    ::testing::Values(
        Case{"LineEndsInTextAttributesAndComments",
             "<a x=\"1\r\n2\tz\n\" y='\r'>l1\r\nl2\rl3<!-- c\r\nd --><?p a\r\nb?><![CDATA[1\r\n2\r]]></a>"},
        Case{"ReferencesInTextAndAttributes",
             "<a x=\"&lt;&#x41;&#10;&#9;&amp;&quot;&apos;\" y=\"a&gt;b\">&amp;&#13;&#xD;&gt;&lt;&#x1F600;</a>"},
        Case{"NamespacesNestedRedeclaredAndUndeclared",
             "<r xmlns=\"urn:a\" xmlns:p=\"urn:p\"><p:c p:x=\"1\" y=\"2\"><d xmlns=\"\"><e/></d>"
             "<f xmlns=\"urn:a\" xmlns:p=\"urn:q\" p:z=\"3\"/></p:c><g xmlns:q=\"urn:p\" q:w=\"4\" p:v=\"5\"/></r>"},
        Case{"DeclarationAfterItsUse", "<p:a p:x=\"1\" xmlns:p=\"http://example.invalid/p\"><b xmlns=\"b\"/></p:a>"},
        Case{"XmlAttributes", "<a xml:lang=\"vi\" xml:space=\"preserve\"><b xml:base=\"x/\"/></a>"},
        Case{"AroundTheDocumentElement",
             "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<!-- c -->\n<?pi  data ?>\r\n"
             "<a><!--x--><?t?><![CDATA[x<y&z]]>t<![CDATA[]]></a>\n<!-- after --><?end?>\n"},
        Case{"DeclarationWithSingleQuotesAndSpaces", "<?xml version='1.0'   encoding = 'UTF-8' ?><a/>"},
        Case{"WhiteSpaceEverywhere", " \n<a  x = \"1\"\n\ty=\"2\" >\n  <b\n/>\t</a\n>\n"},
        Case{"EmptyValuesAndTexts", "<a x=\"\"><b></b><c/></a>"}, Case{"UnboundPrefix", "<a><p:b/></a>", false},
        Case{"UnboundAttributePrefix", "<a p:x=\"1\"/>", false}, Case{"TwoDocumentElements", "<a/><b/>", false},
        Case{"TextAfterTheDocumentElement", "<a/>x", false}, Case{"NoDocumentElement", "<!-- only -->", false},
        Case{"DuplicateAttribute", "<a x=\"1\" x=\"2\"/>", false},
        Case{"OneAttributeThroughTwoPrefixes", "<a xmlns:p=\"urn:x\" xmlns:q=\"urn:x\" p:b=\"1\" q:b=\"2\"/>", false},
        Case{"NoSpaceBetweenAttributes", "<a x=\"1\"y=\"2\"/>", false}, Case{"UnquotedAttribute", "<a x=1/>", false},
        Case{"LessThanInAttribute", "<a x=\"<\"/>", false},
        Case{"DoubleHyphenInComment", "<a><!-- a -- b --></a>", false},
        Case{"CommentEndingInHyphen", "<a><!-- a ---></a>", false}, Case{"SectionEndInText", "<a>]]></a>", false},
        Case{"AdjacentSections", "<a><![CDATA[x]]><![CDATA[y]]></a>", false},
        Case{"NonAsciiName", "<\xC3\xA4/>", false}, Case{"ColonAtTheEndOfAName", "<a:/>", false},
        Case{"TwoColonsInAName", "<a xmlns:a=\"urn:a\"><a:b:c/></a>", false},
        Case{"OtherEncoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", false},
        Case{"DeclarationNotFirst", " <?xml version=\"1.0\"?><a/>", false},
        Case{"DeclarationLater", "<a><?xml version=\"1.0\"?></a>", false},
        Case{"EmptyPrefixedNamespace", "<a xmlns:p=\"\"/>", false},
        Case{"ReferenceInNamespaceName", "<a xmlns:p=\"urn:a&amp;b\" p:x=\"1\"/>", false},
        Case{"XmlPrefixRedeclared", "<a xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"/>", false},
        Case{"XmlNamespaceAsDefault", "<a xmlns=\"http://www.w3.org/XML/1998/namespace\"/>", false},
        Case{"InstructionWithColon", "<a><?p:q x?></a>", false}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(TokenTree, BuildsWhatLibxml2BuildsForEveryFixture) {
  const auto dir = testing::einvoice_fixture_path("");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".xml") continue;
    ++files;
    const std::string xml = testing::einvoice_fixture(entry.path().filename().string());
    // A view into `xml`, so a UTF-8 byte order mark (EF BB BF) is skipped without a copy. Both
    // parsers then get the same text.
    std::string_view text = xml;
    while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const auto built = built_from_tokens(text);
    // No fixture may fall back to libxml2: a null tree is a failure here, not a case to skip.
    ASSERT_TRUE(built->tree()) << entry.path();
    auto parsed = XmlDom::parse(text);
    ASSERT_OK(parsed);
    EXPECT_EQ(dump(built->tree()), dump(parsed->doc())) << entry.path();
  }
  // Keeps the test from passing on an empty or wrong directory, where the loop would compare
  // nothing.
  EXPECT_GE(files, 10);
}

// Abandons the tree after the first token and then feeds it the rest of a well-formed document.
// The later calls of add, End included, must be accepted and must not bring a tree back.
TEST(TokenTree, AbandonedTreeStaysAbandoned) {
  XmlTokenizer tokenizer("<a><b/></a>");
  TokenTree tree;
  XmlToken token;
  ASSERT_OK(tokenizer.next(token));
  tree.add(token);
  tree.abandon();
  do {
    ASSERT_OK(tokenizer.next(token));
    tree.add(token);
  } while (token.kind != XmlTokenKind::End);
  EXPECT_FALSE(tree.tree());
}

}  // namespace
}  // namespace sokara::einvoice_xml
