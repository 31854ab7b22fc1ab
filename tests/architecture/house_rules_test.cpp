// The house's checks on small trees and texts of their own: each breach they must find, and what they must pass.
#include "architecture/house_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "records/schema.h"
#include "support/field_shapes.h"

namespace sokara::house_rules {
namespace {

using testing::optional;
using testing::required;

// These are the names handed to table_words as the known tables, written in lower case because
// matches come back that way: the literal "Hoa_Don" is expected as hoa_don. The name sessions is
// here so that the cases with a hyphenated folder, a record key and an include path have a real
// table name to reject. Without it some of them would pass for the wrong reason.
const std::set<std::string> kKnown = {"chung_tu", "but_toan", "hoa_don", "cau_hinh_cong_ty", "sessions"};

// Flattens the words found into one line of text, so that a case can state names, flags, line
// numbers and order in a single string. A table that is created and also the whole literal would
// print as "t:create:alone@1".
std::string words_text(std::string_view source) {
  std::string out;
  for (const TableWord& word : table_words(source, kKnown)) {
    // The space goes between words, not after them, so a source with no table gives exactly "",
    // which is what the passing cases expect.
    if (!out.empty()) out += " ";
    out +=
        word.table + (word.created ? ":create" : "") + (word.alone ? ":alone" : "") + "@" + std::to_string(word.line);
  }
  return out;
}

// --- Finding tables in the string literals of a C++ text ---

struct WordCase {
  // Becomes the last part of the test's name, so it must be unique within the suite and hold just
  // letters, digits and underscores, as GoogleTest requires.
  std::string name;
  std::string source;
  std::string expected;  // "table[:create][:alone]@line ..." in order
};

class TableWords : public ::testing::TestWithParam<WordCase> {};

// The whole text is compared, so an extra word, a wrong line or another order fails a case as
// surely as a table not found.
TEST_P(TableWords, FindEveryTableWhateverTheSpelling) { EXPECT_EQ(words_text(GetParam().source), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, TableWords,
    ::testing::Values(
        WordCase{"Select", R"c(auto r = q(c, "SELECT id FROM chung_tu WHERE mst_cty = ?", mst);)c", "chung_tu@1"},
        WordCase{"JoinsOfEveryKind", "q(\"SELECT 1 FROM but_toan bt RIGHT JOIN chung_tu ct ON 1, hoa_don h\");",
                 "but_toan@1 chung_tu@1 hoa_don@1"},
        WordCase{"AdjacentLiteralsJoinedKeepTheirLines", "q(\"SELECT id\"\n  \" FROM \"\n  \"hoa_don\");", "hoa_don@3"},
        WordCase{"ANameSplitOverAdjacentLiterals", "q(\"SELECT id FROM but_\" \"toan\");", "but_toan@1"},
        WordCase{"SpacedSchema", R"c(x("DELETE FROM main . but_toan");)c", "but_toan@1"},
        WordCase{"QuotedSchema", R"c(x("DELETE FROM \"main\".\"but_toan\"");)c", "but_toan@1"},
        WordCase{"CommentBeforeTheName", R"c(x("UPDATE /* x */chung_tu SET a = 1");)c", "chung_tu@1"},
        WordCase{"LowerCaseAfterAPlus", "sql += \" from chung_tu\";\nsql.append(\"join but_toan\");",
                 "chung_tu@1 but_toan@2"},
        WordCase{"AConstantsValue", "inline constexpr char kTable[] = \"chung_tu\";", "chung_tu:alone@1"},
        WordCase{"AStreamedName", "out << \"SELECT 1 FROM \" << \"Hoa_Don\";", "hoa_don:alone@1"},
        WordCase{"AFormatText", R"c(q(fmt::format("{} from hoa_don", cols));)c", "hoa_don@1"},
        WordCase{"RawLiteralLines",
                 "int a;\nconst char* s = R\"sql(\nCREATE TABLE IF NOT EXISTS hoa_don (\n"
                 "  id INTEGER);\nCREATE VIRTUAL TABLE x_fts USING fts5(a);\n)sql\";",
                 "x_fts:create@5 hoa_don:create@3"},
        WordCase{"PrefixedLiteral", "q(u8\"SELECT 1 FROM chung_tu\");", "chung_tu@1"},
        WordCase{"OtherWordsPass", R"c(log("Không đọc được chung_tu_id, hoa_don_detail, buttoan");)c", ""},
        WordCase{"HyphenatedFolderName", R"c(auto p = dir / "gdt-sessions"; auto q = dir / "sessions-old";)c", ""},
        WordCase{"RecordKey",
                 R"c(return std::make_tuple(field("but_toan", &C::but_toan), field( "sessions", &C::s));)c", ""},
        WordCase{"IncludePath", "#include \"sessions/a.h\"\n  #  include \"chung_tu.h\"\n", ""},
        WordCase{"InAComment", "// SELECT * FROM chung_tu\n/* hoa_don */ int x;", ""}),
    [](const auto& info) { return info.param.name; });

// --- The owner map ---

TEST(TableOwnersMap, ReadsOwnersAndValueFiles) {
  // The text mixes in what the reader has to skip: a full-line comment, a blank line, runs of
  // spaces and a comment after the last file name.
  auto owners = parse_table_owners(
      "# a comment\n\nchung_tu books\nhoa_don   invoices  value: src/books/a.h src/oversight/b.cpp # the source\n");
  // Stops the test here on an error, since the lines below dereference the result.
  ASSERT_TRUE(owners) << owners.error();
  // Two entries from four lines: the comment and the blank line add none.
  EXPECT_EQ(owners->size(), 2u);
  EXPECT_EQ(owners->at("chung_tu").owner, "books");
  // Set equality also proves that the words of the trailing comment were not taken for file names.
  EXPECT_EQ(owners->at("hoa_don").value_files, (std::set<std::string>{"src/books/a.h", "src/oversight/b.cpp"}));
}

struct MapFault {
  std::string name;
  std::string text;
  std::string error;
};

class TableOwnersMapFault : public ::testing::TestWithParam<MapFault> {};

TEST_P(TableOwnersMapFault, IsRefusedWithItsLine) {
  auto owners = parse_table_owners(GetParam().text);
  // Has to stop the test when the map is accepted, because error() is read next.
  ASSERT_FALSE(owners);
  EXPECT_EQ(owners.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableOwnersMapFault,
    ::testing::Values(
        MapFault{"TableWithoutOwner", "chung_tu books\nhoa_don\n",
                 "table owners, line 2: a table and its owner are needed"},
        MapFault{
            "AReaderLetIn", "chung_tu books read: book_reports\n",
            "table owners, line 1: \"read:\" after the owner: only \"value:\" and the files where the table's name "
            "is a stored value may follow; no folder is let into another's table"},
        MapFault{"AValueOutsideSrc", "chung_tu books value: tests/a.cpp\n",
                 "table owners, line 1: \"tests/a.cpp\" is not a file under src/"},
        MapFault{"TableTwice", "chung_tu books\nchung_tu invoices\n",
                 "table owners, line 2: table chung_tu is named twice"}),
    [](const auto& info) { return info.param.name; });

// --- Table ownership over a tree ---

const char* kMap =
    "chung_tu books\n"
    "but_toan books\n"
    "sync_state tax_portal\n"
    "hoa_don invoices value: src/books/sources.cpp\n";

// The base tree, which must give no breach with kMap, since the breach tests add one fault to it
// and expect one line. Its files show what is permitted: the schema folder naming tables of
// several owners, owners querying their own tables, SQL in an _internal.h header, a record key in
// an ordinary header, and "hoa_don" alone in its listed value file. A table added to kMap needs a
// CREATE TABLE here too, or these tests gain a line saying nothing creates it.
SourceTree owned_tree() {
  return {
      {"src/db/schema.cpp",
       "const char* k = R\"(CREATE TABLE IF NOT EXISTS chung_tu (id);\n"
       "CREATE TABLE IF NOT EXISTS but_toan (id);\n"
       "CREATE TABLE IF NOT EXISTS sync_state (id);\n"
       "CREATE TABLE IF NOT EXISTS hoa_don (id);)\";"},
      {"src/db/company_rows.cpp", "x(\"DELETE FROM sync_state WHERE mst_cty = ?\"); x(fmt::format(\"{}\", t));"},
      {"src/books/vouchers.cpp", "q(\"SELECT id FROM chung_tu JOIN but_toan ON 1\");"},
      {"src/books/vouchers_internal.h", "inline constexpr char kSql[] = \"SELECT id FROM chung_tu\";"},
      {"src/books/records.h", "auto fields() { return std::make_tuple(field(\"but_toan\", &C::but_toan)); }"},
      {"src/books/sources.cpp", "v.nguon = \"hoa_don\";"},
      {"src/tax_portal/sync_state.cpp", "x(\"UPDATE sync_state SET a = 1\");"},
      {"src/invoices/reads.cpp", "q(\"SELECT id FROM hoa_don\");"},
  };
}

// Checks a tree against kMap, so the ownership tests share one map and differ in their trees
// alone.
std::vector<std::string> owner_problems(const SourceTree& tree) {
  auto owners = parse_table_owners(kMap);
  EXPECT_TRUE(owners) << owners.error();
  return check_table_owners(tree, *owners);
}

TEST(TableOwnership, OwnersTheSchemaAndStoredValuesPass) {
  EXPECT_EQ(owner_problems(owned_tree()), std::vector<std::string>{});
}

struct OwnershipCase {
  std::string name;
  std::string path;
  std::string source;
  std::string problem;
};

class TableOwnershipBreach : public ::testing::TestWithParam<OwnershipCase> {};

TEST_P(TableOwnershipBreach, IsNamedWithItsFileAndLine) {
  SourceTree tree = owned_tree();
  tree[GetParam().path] += GetParam().source;
  // Expects one problem and no more, so the fault must be reported once and the rest of the tree
  // must stay quiet.
  EXPECT_EQ(owner_problems(tree), std::vector<std::string>{GetParam().problem});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableOwnershipBreach,
    ::testing::Values(
        OwnershipCase{"CrossOwnerQuery", "src/inventory/stock.cpp",
                      "\nq(\"SELECT ngay_ct FROM chung_tu WHERE id = ?\");",
                      "src/inventory/stock.cpp:2: names chung_tu, owned by books: call a function of src/books/ "
                      "instead"},
        OwnershipCase{
            "ConcatenatedConstant", "src/book_reports/ledgers.cpp",
            "constexpr char kTable[] =\n  \"but_toan\";\nstd::string sql = \"SELECT 1 FROM \";\nsql += kTable;",
            "src/book_reports/ledgers.cpp:2: names but_toan, owned by books: call a function of src/books/ "
            "instead"},
        OwnershipCase{"AStoredValueOutsideItsFiles", "src/oversight/audit.cpp", "\nlog.bang = \"hoa_don\";",
                      "src/oversight/audit.cpp:2: names hoa_don, owned by invoices: call a function of src/invoices/ "
                      "instead"},
        OwnershipCase{"SqlInAValueFile", "src/books/sources.cpp", "\nq(\"SELECT 1 FROM hoa_don\");",
                      "src/books/sources.cpp:2: names hoa_don, owned by invoices: call a function of src/invoices/ "
                      "instead"},
        OwnershipCase{"ExportedSqlOfTheOwner", "src/books/vouchers.h",
                      "#pragma once\ninline constexpr char kVoucherIds[] = \"SELECT id FROM chung_tu\";",
                      "src/books/vouchers.h:2: names chung_tu in a header, where other folders could run its SQL: keep "
                      "the SQL in a .cpp file behind a function of the header"},
        OwnershipCase{"SqlInAnIncFile", "src/book_reports/queries.inc", "x(\"DELETE FROM chung_tu\");",
                      "src/book_reports/queries.inc:1: names chung_tu, owned by books: call a function of src/books/ "
                      "instead"},
        OwnershipCase{"TableMissingFromTheMap", "src/books/new.cpp", "x(\"CREATE TABLE IF NOT EXISTS so_quy (id)\");",
                      "src/books/new.cpp:1: creates so_quy, which src/db/table_owners.txt does not list"}),
    [](const auto& info) { return info.param.name; });

TEST(TableOwnership, AMapLineForATableNothingCreatesIsStale) {
  SourceTree tree = owned_tree();
  // Replaces the whole schema file instead of appending, so the CREATE of hoa_don is gone while
  // the other three remain. The query in src/invoices/reads.cpp still names hoa_don, which shows
  // that naming a table does not count as creating it.
  tree["src/db/schema.cpp"] =
      "const char* k = \"CREATE TABLE chung_tu (id); CREATE TABLE but_toan (id); CREATE TABLE sync_state (id);\";";
  EXPECT_EQ(owner_problems(tree),
            std::vector<std::string>{"src/db/table_owners.txt lists hoa_don, which nothing creates"});
}

// --- Includes against links ---

SourceTree linked_tree() {
  // The CMakeLists.txt files are empty because their presence is what makes a folder a module; the
  // links come from kLinks. No src/architecture/CMakeLists.txt is here, so the include of
  // architecture/not_a_module.h needs no link and passes.
  return {
      {"src/core/CMakeLists.txt", ""},
      {"src/core/json.h", "#pragma once"},
      {"src/books/CMakeLists.txt", ""},
      {"src/books/a.cpp", "#include \"books/a.h\"\n#include <vector>\n#include \"core/json.h\"\n"},
      {"src/db/CMakeLists.txt", ""},
      {"src/db/pool.h", "#pragma once"},
      {"src/inventory/CMakeLists.txt", ""},
      {"src/inventory/a.cpp", "#include \"architecture/not_a_module.h\"\n#include \"core/json.h\"\n"},
  };
}

// As module_links.txt gives them: books and its tool each linked on a line of their own.
const char* kLinks =
    "core sokara_options\n"
    "books sokara_options;sokara_core;sokara_db\n"
    "books sokara_books;sokara_inventory\n"
    "db sokara_options;sokara_core\n"
    "inventory sokara_core;sokara_books_extra\n";

// Checks a tree against kLinks, so a case changes the includes and leaves the links as they are.
std::vector<std::string> link_problems(const SourceTree& tree) {
  auto links = parse_module_links(kLinks);
  EXPECT_TRUE(links) << links.error();
  return check_module_links(tree, *links);
}

TEST(ModuleLinks, ReadsEveryTargetsLinksByFolder) {
  auto links = parse_module_links(kLinks);
  ASSERT_TRUE(links) << links.error();
  // The two lines for books must be merged into one set. If the second replaced the first,
  // sokara_core and sokara_db would be lost and permitted includes refused.
  EXPECT_EQ(links->at("books"),
            (std::set<std::string>{"sokara_options", "sokara_core", "sokara_db", "sokara_books", "sokara_inventory"}));
  // Neither line begins with a folder, so the text is an error and not an empty map, which would
  // leave modules with no links at all.
  EXPECT_FALSE(parse_module_links(" \n;sokara_core\n"));
}

TEST(ModuleLinks, IncludesOfLinkedModulesPass) { EXPECT_EQ(link_problems(linked_tree()), std::vector<std::string>{}); }

struct LinkCase {
  std::string name;
  std::string path;
  std::string source;
  std::string problem;  // empty: the include passes
};

class ModuleLinkEscape : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ModuleLinkEscape, IsNamedWhateverTheIncludeLooksLike) {
  SourceTree tree = linked_tree();
  // Sets the file's content instead of appending, so line numbers in the expected problem count
  // from the start of `source`.
  tree[GetParam().path] = GetParam().source;
  // An empty problem has to become an empty list; a list holding one empty string would never
  // equal the result of a passing include.
  const auto expected =
      GetParam().problem.empty() ? std::vector<std::string>{} : std::vector<std::string>{GetParam().problem};
  EXPECT_EQ(link_problems(tree), expected);
}

// Included headers such as books/a.h need not be in the tree: the rule judges the path.
// AnotherLibrarysName guards against matching by prefix, as inventory is linked to
// sokara_books_extra, not sokara_books. From src/db/, "./../books/../books/a.h" resolves to
// src/books/a.h, yet the message quotes it as written. In Quoted, "db/pool.h" passes though db has
// no link to sokara_db: a module's own headers need none. LinkOfAnotherTargetOfTheFolder passes
// through the second books line of kLinks.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleLinkEscape,
    ::testing::Values(
        LinkCase{"Quoted", "src/db/pool.cpp", "#include \"db/pool.h\"\n\n  #include \"books/a.h\"  // planted\n",
                 "src/db/pool.cpp:3: includes \"books/a.h\", but no target of src/db/ is linked to sokara_books"},
        LinkCase{"AnotherLibrarysName", "src/inventory/b.cpp", "#include \"books/a.h\"\n",
                 "src/inventory/b.cpp:1: includes \"books/a.h\", but no target of src/inventory/ is linked to "
                 "sokara_books"},
        LinkCase{"AngleBrackets", "src/db/pool.cpp", "#include <vector>\n#include <books/a.h>\n",
                 "src/db/pool.cpp:2: includes \"books/a.h\", but no target of src/db/ is linked to sokara_books"},
        LinkCase{"RelativePath", "src/db/pool.cpp", "#include \"../books/a.h\"\n",
                 "src/db/pool.cpp:1: includes \"../books/a.h\", but no target of src/db/ is linked to sokara_books"},
        LinkCase{"RelativePathThroughItsOwnFolder", "src/db/pool.cpp", "#include \"./../books/../books/a.h\"\n",
                 "src/db/pool.cpp:1: includes \"./../books/../books/a.h\", but no target of src/db/ is linked to "
                 "sokara_books"},
        LinkCase{"SpacedDirective", "src/db/pool.cpp", "  #  include\t\"books/a.h\"\n",
                 "src/db/pool.cpp:1: includes \"books/a.h\", but no target of src/db/ is linked to sokara_books"},
        LinkCase{"Macro", "src/db/pool.cpp", "#define BOOKS \"books/a.h\"\n#include BOOKS\n",
                 "src/db/pool.cpp:2: includes \"BOOKS\", a name the rule cannot follow: include a header by its "
                 "path, in quotes or angle brackets"},
        LinkCase{"LinkOfAnotherTargetOfTheFolder", "src/books/b.cpp", "#include \"inventory/stock.h\"\n", ""},
        LinkCase{"RelativeLinkedModule", "src/books/b.cpp", "#include \"../core/json.h\"\n#include \"a.h\"\n", ""},
        LinkCase{"InAComment", "src/db/pool.cpp", "// #include \"books/a.h\"\n/*\n#include \"books/a.h\"\n*/\n", ""},
        LinkCase{"SystemHeadersPass", "src/db/pool.cpp", "#include <fmt/format.h>\n#include <sqlite3.h>\n", ""}),
    [](const auto& info) { return info.param.name; });

// --- Date and tax-code arguments ---

CommandEntry command(std::string name, std::vector<ArgShape> args) {
  // Fills the name and the arguments, the parts the breach lines quote, and leaves the other
  // members as the default constructor sets them.
  CommandEntry entry;
  entry.name = std::move(name);
  entry.args = std::move(args);
  return entry;
}

TEST(ArgumentTypes, DeclaredDatesAndTaxCodesPass) {
  using namespace records;
  // Some keys are here to be judged by their spelling: tongMst may be an integer because "mst"
  // does not start it, while ngay_nop_text counts as a date by its start, whatever its ending, and
  // so needs date(). Both date() and date_text() satisfy the rule.
  const std::vector<CommandEntry> table = {
      command("a", {{"mst", tax_code()}, {"tuNgay", date()}, {"denNgay", date(), true}, {"ngayChot", date_text()}}),
      command("b", {{"mstList", list_of(tax_code())}, {"mstDoiTac", tax_code()}, {"tongMst", integer()}}),
      command("c", {{"ngay_nop_text", date()}, {"ngayHetHan", date_text()}, {"nam", integer()}, {"thang", int32()}}),
  };
  EXPECT_EQ(check_argument_types(table), std::vector<std::string>{});
}

TEST(ArgumentTypes, UntypedDatesAndTaxCodesAreNamed) {
  using namespace records;
  // The value datetime() is not accepted for a date key, and a list is judged by its elements, so
  // list_of(text()) fails for mstList just as text() does for mstCty. The well-declared mst of the
  // first command adds no line.
  const std::vector<CommandEntry> table = {
      command("bao_cao", {{"mst", tax_code()}, {"tuNgay", text()}, {"ngayChot", datetime()}}),
      command("lo", {{"mstList", list_of(text())}, {"mstCty", text()}}),
  };
  // Breaches come in the order of the commands and, within one, of its arguments; the comparison
  // depends on that order.
  EXPECT_EQ(check_argument_types(table),
            (std::vector<std::string>{
                "command bao_cao: argument `tuNgay` is a date but is not declared one (records::date(), or "
                "date_text() when the command reads the text itself)",
                "command bao_cao: argument `ngayChot` is a date but is not declared one (records::date(), or "
                "date_text() when the command reads the text itself)",
                "command lo: argument `mstList` is a tax code but is not declared one (records::tax_code(), or a "
                "list of them)",
                "command lo: argument `mstCty` is a tax code but is not declared one (records::tax_code(), or a "
                "list of them)"}));
}

// A record of the fields `fields`, as an argument's type.
records::TypeShape record_of(std::string name, std::vector<records::FieldShape> fields) {
  // Builds the shape at run time and hands it over through a shared pointer to const, so a test
  // can nest records without declaring a C++ struct for each.
  return records::record(std::make_shared<const records::RecordShape>(records::RecordShape{std::move(name), fields}));
}

TEST(ArgumentTypes, FieldsInsideRecordsAndListsAreHeldToTheSameRule) {
  using namespace records;
  // Placed in a list inside Filter, so the check must go through a record and a list to reach its
  // fields. ky_hieu_hd may be plain text, as its key names neither a date nor a tax code.
  const TypeShape line = record_of(
      "Line", {required("ngay_hd", date()), optional("mst_doi_tac", tax_code()), optional("ky_hieu_hd", text())});
  const TypeShape filter = record_of(
      "Filter", {required("mst", tax_code()), required("tu_ngay", date()), optional("cursor_ngay", date_text()),
                 optional("applicable_date", date_text()), required("lines", list_of(line))});
  // Filter is passed both directly and in a list, which takes the check one level deeper: batch,
  // its elements, their lines and the fields of those.
  EXPECT_EQ(check_argument_types({command("ok", {{"params", filter}, {"batch", list_of(filter)}})}),
            std::vector<std::string>{});

  // Two of the three fields are breaches; so_tien is a number under a key that no rule covers and
  // must not be reported.
  const TypeShape loose_line = record_of(
      "LooseLine", {required("ngay_hd", text()), optional("mst_doi_tac", text()), optional("so_tien", number())});
  const TypeShape loose =
      record_of("Loose", {required("mst_cty", text()), required("den_ngay", datetime()),
                          optional("ngay_list", list_of(text())), required("lines", list_of(loose_line))});
  // The path in a message starts at the argument, joins fields with "." and marks a step into a
  // list with "[]", as in `params.lines[].ngay_hd`. LooseLine is reached by two routes, through
  // params.lines and through many, and its two breaches are reported for both, giving 5 + 2 = 7
  // lines. Fields are visited in declared order, a nested record's fields at the place where it
  // stands. The containers themselves give no line.
  EXPECT_EQ(check_argument_types({command("loose", {{"params", loose}, {"many", list_of(loose_line)}})}),
            (std::vector<std::string>{
                "command loose: field `params.mst_cty` is a tax code but is not declared one (records::tax_code(), or "
                "a list of them)",
                "command loose: field `params.den_ngay` is a date but is not declared one (records::date(), or "
                "date_text() when the command reads the text itself)",
                "command loose: field `params.ngay_list` is a date but is not declared one (records::date(), or "
                "date_text() when the command reads the text itself)",
                "command loose: field `params.lines[].ngay_hd` is a date but is not declared one (records::date(), or "
                "date_text() when the command reads the text itself)",
                "command loose: field `params.lines[].mst_doi_tac` is a tax code but is not declared one "
                "(records::tax_code(), or a list of them)",
                "command loose: field `many[].ngay_hd` is a date but is not declared one (records::date(), or "
                "date_text() when the command reads the text itself)",
                "command loose: field `many[].mst_doi_tac` is a tax code but is not declared one (records::tax_code(), "
                "or a list of them)"}));
}

TEST(ArgumentTypes, KeysOfDatesAndTaxCodes) {
  // Covers the ways a key can qualify: the two exact names, a start of "ngay" with or without more
  // after it, and the endings "_ngay" and "_date".
  for (const char* key :
       {"tuNgay", "denNgay", "ngayChot", "ngay", "tu_ngay", "ngay_ct", "cursor_ngay", "applicable_date"})
    EXPECT_TRUE(is_date_key(key)) << key;
  // Near misses: tu_ngay_x has "_ngay" in the middle, thangNgay ends in "Ngay" without being one
  // of the two exact names, denngay differs from denNgay in case, and datetime has no "_date" at
  // its end.
  for (const char* key : {"nam", "tu_ngay_x", "thangNgay", "denngay", "created_at", "datetime"})
    EXPECT_FALSE(is_date_key(key)) << key;
  for (const char* key : {"mst", "mstCty", "mstList", "mst_cty", "mstDoiTac", "mst_nguoi_ban"}) {
    EXPECT_TRUE(is_tax_code_argument_key(key)) << key;
  }
  // In mstx a lower-case letter follows the prefix, so it is another word. In tong_mst and
  // redirected_mst the prefix is not at the start, and "m" is shorter than the prefix itself.
  for (const char* key : {"mstx", "tong_mst", "redirected_mst", "m"})
    EXPECT_FALSE(is_tax_code_argument_key(key)) << key;
}

}  // namespace
}  // namespace sokara::house_rules
