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

const std::set<std::string> kKnown = {"chung_tu", "but_toan", "hoa_don", "cau_hinh_cong_ty"};

std::string uses_text(std::string_view source) {
  std::string out;
  for (const TableUse& use : sql_table_uses(source, kKnown)) {
    static const char* kNames[] = {"read", "write", "delete", "create"};
    if (!out.empty()) out += " ";
    out += use.table + ":" + kNames[static_cast<int>(use.access)] + "@" + std::to_string(use.line);
  }
  return out;
}

// --- Finding tables in the string literals of a C++ text ---

struct UseCase {
  std::string name;
  std::string source;
  std::string expected;  // "table:access@line ..." in order
};

class SqlTableUses : public ::testing::TestWithParam<UseCase> {};

TEST_P(SqlTableUses, FindsEachTableWithItsAccess) { EXPECT_EQ(uses_text(GetParam().source), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SqlTableUses,
    ::testing::Values(
        UseCase{"Select", R"c(auto r = q(c, "SELECT id FROM chung_tu WHERE mst_cty = ?", mst);)c", "chung_tu:read@1"},
        UseCase{"JoinAndAlias", R"c(q("SELECT 1 FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id");)c",
                "but_toan:read@1 chung_tu:read@1"},
        UseCase{"AdjacentLiteralsJoined", "q(\"SELECT id\"\n  \" FROM \"\n  \"hoa_don\");", "hoa_don:read@1"},
        UseCase{"CommaJoin", R"c(q("SELECT * FROM hoa_don h, chung_tu c");)c", "hoa_don:read@1 chung_tu:read@1"},
        UseCase{"Insert", R"c(x("INSERT OR REPLACE INTO hoa_don (id) VALUES (?)");)c", "hoa_don:write@1"},
        UseCase{"Update", R"c(x("UPDATE cau_hinh_cong_ty SET active = 1 WHERE mst = ?");)c",
                "cau_hinh_cong_ty:write@1"},
        UseCase{"Delete", R"c(x("DELETE FROM but_toan WHERE mst_cty = ?");)c", "but_toan:delete@1"},
        UseCase{"DeleteWithSubquery", R"c(x("DELETE FROM but_toan WHERE chung_tu_id IN (SELECT id FROM chung_tu)");)c",
                "but_toan:delete@1 chung_tu:read@1"},
        UseCase{"RawLiteralOnItsLine",
                "int a;\nconst char* s = R\"sql(\nCREATE TABLE IF NOT EXISTS hoa_don (\n"
                "  id INTEGER);\nCREATE VIRTUAL TABLE x_fts USING fts5(a);\n)sql\";",
                "hoa_don:create@2 x_fts:create@2"},
        UseCase{"AlterTable", R"c(m("ALTER TABLE hoa_don ADD COLUMN raw_json TEXT");)c", "hoa_don:write@1"},
        UseCase{"UnknownNamesPassed", R"c(q("SELECT value FROM json_each(?1)");)c", ""},
        UseCase{"TextThatIsNotSql", R"c(Err{"chung_tu hoa_don"}; log("from hoa_don");)c", ""},
        UseCase{"CommentsPassedOver", "// \"SELECT 1 FROM hoa_don\"\n/* \"FROM chung_tu\" */ int x = 1'000;", ""},
        UseCase{"QuoteInCharacterLiteral", "char q = '\"'; q2(\"SELECT 1 FROM hoa_don\");", "hoa_don:read@1"},
        UseCase{"ColumnNamedLikeATablePrefix", R"c(q("SELECT chung_tu_id FROM x");)c", ""},
        UseCase{"LineOfALaterLiteral", "int a;\n\n  q(\"SELECT 1\"\n    \" FROM chung_tu\");", "chung_tu:read@3"},
        // SQL in any case, pragmas, and a table's place taken by a placeholder.
        UseCase{"LowerCaseSql", R"c(q("select id from chung_tu c join but_toan b on 1"); x("delete from hoa_don");)c",
                "chung_tu:read@1 but_toan:read@1 hoa_don:delete@1"},
        UseCase{"MixedCaseNames", R"c(x("Insert Into Hoa_Don (id) values (?)");)c", "hoa_don:write@1"},
        UseCase{"PragmaTableInfo", R"c(q("PRAGMA table_info(hoa_don)"); q("pragma table_info('chung_tu')");)c",
                "hoa_don:read@1 chung_tu:read@1"},
        UseCase{"TablePlaceholder", R"c(q(fmt::format("SELECT id FROM {} WHERE x = ?", "hoa_don"));)c", "{}:read@1"},
        UseCase{"PlaceholdersInEveryTablePlace",
                "x(fmt::format(\"UPDATE {0} SET a = 1\")); x(\"delete from {name}\"); q(\"PRAGMA table_info({})\");",
                "{}:write@1 {}:delete@1 {}:read@1"},
        UseCase{"PlaceholderOutsideATablePlace", R"c(q(fmt::format("SELECT {} FROM chung_tu WHERE {}", a, b));)c",
                "chung_tu:read@1"},
        UseCase{"EnglishTextIsNotSql", R"c(log("Update {} from hoa_don failed"); Err{"Documents from {}"};)c", ""},
        // Writes in the forms that read like reads at first sight.
        UseCase{"DeleteOfASchemasTable", R"c(x("DELETE FROM main.chung_tu WHERE id = ?");)c", "chung_tu:delete@1"},
        UseCase{"InsertIntoASchemasTable", R"c(x("INSERT INTO main.but_toan (id) VALUES (?)");)c", "but_toan:write@1"},
        UseCase{"UpdateOfASchemasTable", R"c(x("UPDATE main.chung_tu SET a = 1");)c", "chung_tu:write@1"},
        UseCase{"QuotedSchemaAndTable", R"c(x("DELETE FROM \"main\".\"chung_tu\"");)c", "chung_tu:delete@1"},
        UseCase{"UpdateWithAConflictClause",
                R"c(x("UPDATE OR IGNORE but_toan SET a = 1"); x("update or replace hoa_don set a = 1");)c",
                "but_toan:write@1 hoa_don:write@1"},
        UseCase{"DropTableIfExists", R"c(x("DROP TABLE IF EXISTS chung_tu");)c", "chung_tu:write@1"},
        UseCase{"ColumnOfATableIsARead", R"c(q("SELECT hoa_don.id, c.so_ct FROM x c");)c", "hoa_don:read@1"},
        // A statement built with "+": what is joined stands in its place, and a continuation reads as SQL in any case.
        UseCase{"TableJoinedFromAVariable", R"c(x("DELETE FROM " + table + " WHERE id = ?");)c", "{}:delete@1"},
        UseCase{"TableJoinedAtTheEnd", R"c(q(std::string("SELECT * FROM ") + kTable);)c", "{}:read@1"},
        UseCase{"SubqueryJoinedInParentheses", R"c(q("SELECT COUNT(*) FROM (" + std::string(kRows) + ") t");)c", ""},
        UseCase{"LowerCaseFromAfterAPlus", "q(\"select id, \" + cols +\n  \" from chung_tu\");", "chung_tu:read@2"},
        UseCase{"ContinuationOfATextBegunElsewhere", R"c(std::string sql = base + " from chung_tu where a = 1";)c",
                "chung_tu:read@1"},
        UseCase{"StatementBuiltOverTwoStatements", "std::string sql = \"update chung_tu\";\nsql += \" set a = 1\";",
                "chung_tu:write@1"},
        UseCase{"SentenceJoinedWithAValueIsNotSql", R"c(log("Không đọc được " + path + " from disk hoa_don");)c", ""},
        // A printf conversion in a table's place, but not in a pattern.
        UseCase{"PrintfTable", R"c(q(sqlite3_mprintf("DELETE FROM %s WHERE id = ?", t)); q("SELECT 1 FROM \"%w\"");)c",
                "{}:delete@1 {}:read@1"},
        UseCase{"PrintfTableOfASchema", R"c(q(fmt("SELECT 1 FROM main.%s", t));)c", "{}:read@1"},
        UseCase{"PercentInALikePattern", R"c(q("SELECT id FROM chung_tu WHERE ten LIKE '%sale%'");)c",
                "chung_tu:read@1"}),
    [](const auto& info) { return info.param.name; });

// --- The owner map ---

TEST(TableOwnersMap, ReadsOwnersReadersAndDeleters) {
  auto owners = parse_table_owners(
      "# comment\n\nchung_tu  books  read: book_reports invoices  # the anti-join\n"
      "sync_state tax_portal delete: books\nhoa_don invoices\n");
  ASSERT_TRUE(owners) << owners.error();
  ASSERT_EQ(owners->size(), 3u);
  EXPECT_EQ(owners->at("chung_tu").owner, "books");
  EXPECT_EQ(owners->at("chung_tu").readers, (std::set<std::string>{"book_reports", "invoices"}));
  EXPECT_TRUE(owners->at("chung_tu").deleters.empty());
  EXPECT_EQ(owners->at("sync_state").deleters, std::set<std::string>{"books"});
  EXPECT_TRUE(owners->at("hoa_don").readers.empty());
}

struct MapFault {
  std::string name;
  std::string text;
  std::string error;
};

class TableOwnersMapFault : public ::testing::TestWithParam<MapFault> {};

TEST_P(TableOwnersMapFault, IsRefusedWithItsLine) {
  auto owners = parse_table_owners(GetParam().text);
  ASSERT_FALSE(owners);
  EXPECT_EQ(owners.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableOwnersMapFault,
    ::testing::Values(MapFault{"NoOwner", "hoa_don\n", "table owners, line 1: a table and its owner are needed"},
                      MapFault{"FolderBeforeItsList", "a x\nhoa_don invoices books\n",
                               "table owners, line 2: \"books\" comes before \"read:\" or \"delete:\""},
                      MapFault{"TableTwice", "a x\na y\n", "table owners, line 2: table a is named twice"}),
    [](const auto& info) { return info.param.name; });

// --- Table ownership over a tree ---

const char* kMap =
    "chung_tu books read: book_reports\n"
    "but_toan books read: book_reports\n"
    "sync_state tax_portal delete: books\n"
    "cau_hinh_cong_ty books\n";

SourceTree owned_tree() {
  return {
      {"src/db/schema.cpp",
       "const char* k = R\"(CREATE TABLE IF NOT EXISTS chung_tu (id);\n"
       "CREATE TABLE IF NOT EXISTS but_toan (id);\n"
       "CREATE TABLE IF NOT EXISTS sync_state (id);\n"
       "CREATE TABLE IF NOT EXISTS cau_hinh_cong_ty (id);)\";"},
      {"src/books/vouchers.cpp", "q(\"SELECT id FROM chung_tu\"); x(\"DELETE FROM sync_state WHERE mst_cty = ?\");"},
      {"src/book_reports/ledgers.cpp", "q(\"SELECT id FROM chung_tu\");"},
      {"src/tax_portal/sync_state.cpp", "x(\"UPDATE sync_state SET a = 1\");"},
  };
}

std::vector<std::string> owner_problems(const SourceTree& tree) {
  auto owners = parse_table_owners(kMap);
  EXPECT_TRUE(owners) << owners.error();
  return check_table_owners(tree, *owners);
}

TEST(TableOwnership, OwnersAndTheFoldersTheyLetInPass) {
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
  EXPECT_EQ(owner_problems(tree), std::vector<std::string>{GetParam().problem});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableOwnershipBreach,
    ::testing::Values(
        OwnershipCase{"CrossOwnerQuery", "src/inventory/stock.cpp",
                      "\nq(\"SELECT ngay_ct FROM chung_tu WHERE id = ?\");",
                      "src/inventory/stock.cpp:2: reads chung_tu, owned by books: call a function of src/books/ "
                      "instead"},
        OwnershipCase{"CrossOwnerWrite", "src/tax_portal/login.cpp",
                      "x(\"UPDATE cau_hinh_cong_ty SET active = 1 WHERE mst = ?\");",
                      "src/tax_portal/login.cpp:1: writes cau_hinh_cong_ty, owned by books: call a function of "
                      "src/books/ instead"},
        OwnershipCase{"ReaderThatWrites", "src/book_reports/ledgers.cpp", "\nx(\"DELETE FROM chung_tu\");",
                      "src/book_reports/ledgers.cpp:2: deletes from chung_tu, owned by books: call a function of "
                      "src/books/ instead"},
        OwnershipCase{"DeleterThatReads", "src/books/vouchers.cpp", "\nq(\"SELECT 1 FROM sync_state\");",
                      "src/books/vouchers.cpp:2: reads sync_state, owned by tax_portal: call a function of "
                      "src/tax_portal/ instead"},
        OwnershipCase{"TableMissingFromTheMap", "src/books/new.cpp", "x(\"CREATE TABLE IF NOT EXISTS so_quy (id)\");",
                      "src/books/new.cpp:1: creates so_quy, which src/db/table_owners.txt does not list"},
        OwnershipCase{"LowerCaseCrossOwnerWrite", "src/inventory/stock.cpp", "x(\"update chung_tu set a = 1\");",
                      "src/inventory/stock.cpp:1: writes chung_tu, owned by books: call a function of src/books/ "
                      "instead"},
        OwnershipCase{"PragmaOfAnotherOwnersTable", "src/inventory/stock.cpp", "q(\"PRAGMA table_info(sync_state)\");",
                      "src/inventory/stock.cpp:1: reads sync_state, owned by tax_portal: call a function of "
                      "src/tax_portal/ instead"},
        OwnershipCase{"TableThroughAPlaceholder", "src/books/vouchers.cpp",
                      "\nq(fmt::format(\"SELECT id FROM {} WHERE mst_cty = ?\", \"sync_state\"));",
                      "src/books/vouchers.cpp:2: reads a table whose name the SQL's text does not hold (a {} or %s "
                      "placeholder, or a value joined with +): write the table's name in the SQL, so that its owner "
                      "can be checked"},
        // A reader's writes in the forms that read like reads.
        OwnershipCase{"ReaderDeletesThroughTheMainSchema", "src/book_reports/ledgers.cpp",
                      "\nx(\"DELETE FROM main.chung_tu WHERE id = ?\");",
                      "src/book_reports/ledgers.cpp:2: deletes from chung_tu, owned by books: call a function of "
                      "src/books/ instead"},
        OwnershipCase{"ReaderUpdatesOrIgnores", "src/book_reports/ledgers.cpp",
                      "\nx(\"UPDATE OR IGNORE but_toan SET so_tien = 0\");",
                      "src/book_reports/ledgers.cpp:2: writes but_toan, owned by books: call a function of src/books/ "
                      "instead"},
        OwnershipCase{"ReaderInsertsThroughTheMainSchema", "src/book_reports/ledgers.cpp",
                      "\nx(\"INSERT INTO main.but_toan (id) VALUES (1)\");",
                      "src/book_reports/ledgers.cpp:2: writes but_toan, owned by books: call a function of src/books/ "
                      "instead"},
        OwnershipCase{"ReaderUpdatesThroughTheMainSchema", "src/book_reports/ledgers.cpp",
                      "\nx(\"UPDATE main.chung_tu SET khoa = 0\");",
                      "src/book_reports/ledgers.cpp:2: writes chung_tu, owned by books: call a function of src/books/ "
                      "instead"},
        OwnershipCase{"SqlInAnIncFile", "src/book_reports/queries.inc", "x(\"DELETE FROM chung_tu\");",
                      "src/book_reports/queries.inc:1: deletes from chung_tu, owned by books: call a function of "
                      "src/books/ instead"},
        OwnershipCase{"TableJoinedFromAVariable", "src/book_reports/ledgers.cpp",
                      "\nx(\"DELETE FROM \" + table + \" WHERE id = ?\");",
                      "src/book_reports/ledgers.cpp:2: deletes from a table whose name the SQL's text does not hold (a "
                      "{} or %s placeholder, or a value joined with +): write the table's name in the SQL, so that its "
                      "owner can be checked"},
        OwnershipCase{"LowerCaseFromAfterAPlus", "src/inventory/stock.cpp",
                      "q(\"select so_ct, \" + cols +\n  \" from chung_tu where id = ?\");",
                      "src/inventory/stock.cpp:2: reads chung_tu, owned by books: call a function of src/books/ "
                      "instead"},
        OwnershipCase{"PrintfTable", "src/inventory/stock.cpp", "\n\nq(sqlite3_mprintf(\"UPDATE %s SET a = 1\", t));",
                      "src/inventory/stock.cpp:3: writes a table whose name the SQL's text does not hold (a {} or %s "
                      "placeholder, or a value joined with +): write the table's name in the SQL, so that its owner "
                      "can be checked"}),
    [](const auto& info) { return info.param.name; });

TEST(TableOwnership, TheSchemaFolderMayNameTablesThroughPlaceholders) {
  SourceTree tree = owned_tree();
  tree["src/db/migrations.cpp"] = "x(fmt::format(\"ALTER TABLE {} ADD COLUMN {} TEXT\", t, c));";
  EXPECT_EQ(owner_problems(tree), std::vector<std::string>{});
}

TEST(TableOwnership, AMapLineForATableNothingCreatesIsStale) {
  SourceTree tree = owned_tree();
  tree["src/db/schema.cpp"] =
      "const char* k = \"CREATE TABLE chung_tu (id); CREATE TABLE but_toan (id); CREATE TABLE sync_state (id);\";";
  EXPECT_EQ(owner_problems(tree),
            std::vector<std::string>{"src/db/table_owners.txt lists cau_hinh_cong_ty, which nothing creates"});
}

// --- Includes against links ---

SourceTree linked_tree() {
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

std::vector<std::string> link_problems(const SourceTree& tree) {
  auto links = parse_module_links(kLinks);
  EXPECT_TRUE(links) << links.error();
  return check_module_links(tree, *links);
}

TEST(ModuleLinks, ReadsEveryTargetsLinksByFolder) {
  auto links = parse_module_links(kLinks);
  ASSERT_TRUE(links) << links.error();
  EXPECT_EQ(links->at("books"),
            (std::set<std::string>{"sokara_options", "sokara_core", "sokara_db", "sokara_books", "sokara_inventory"}));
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
  tree[GetParam().path] = GetParam().source;
  const auto expected =
      GetParam().problem.empty() ? std::vector<std::string>{} : std::vector<std::string>{GetParam().problem};
  EXPECT_EQ(link_problems(tree), expected);
}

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
  CommandEntry entry;
  entry.name = std::move(name);
  entry.args = std::move(args);
  return entry;
}

TEST(ArgumentTypes, DeclaredDatesAndTaxCodesPass) {
  using namespace records;
  const std::vector<CommandEntry> table = {
      command("a", {{"mst", tax_code()}, {"tuNgay", date()}, {"denNgay", date(), true}, {"ngayChot", date_text()}}),
      command("b", {{"mstList", list_of(tax_code())}, {"mstDoiTac", tax_code()}, {"tongMst", integer()}}),
      command("c", {{"ngay_nop_text", date()}, {"ngayHetHan", date_text()}, {"nam", integer()}, {"thang", int32()}}),
  };
  EXPECT_EQ(check_argument_types(table), std::vector<std::string>{});
}

TEST(ArgumentTypes, UntypedDatesAndTaxCodesAreNamed) {
  using namespace records;
  const std::vector<CommandEntry> table = {
      command("bao_cao", {{"mst", tax_code()}, {"tuNgay", text()}, {"ngayChot", datetime()}}),
      command("lo", {{"mstList", list_of(text())}, {"mstCty", text()}}),
  };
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
  return records::record(std::make_shared<const records::RecordShape>(records::RecordShape{std::move(name), fields}));
}

TEST(ArgumentTypes, FieldsInsideRecordsAndListsAreHeldToTheSameRule) {
  using namespace records;
  const TypeShape line = record_of(
      "Line", {required("ngay_hd", date()), optional("mst_doi_tac", tax_code()), optional("ky_hieu_hd", text())});
  const TypeShape filter = record_of(
      "Filter", {required("mst", tax_code()), required("tu_ngay", date()), optional("cursor_ngay", date_text()),
                 optional("applicable_date", date_text()), required("lines", list_of(line))});
  EXPECT_EQ(check_argument_types({command("ok", {{"params", filter}, {"batch", list_of(filter)}})}),
            std::vector<std::string>{});

  const TypeShape loose_line = record_of(
      "LooseLine", {required("ngay_hd", text()), optional("mst_doi_tac", text()), optional("so_tien", number())});
  const TypeShape loose =
      record_of("Loose", {required("mst_cty", text()), required("den_ngay", datetime()),
                          optional("ngay_list", list_of(text())), required("lines", list_of(loose_line))});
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
  for (const char* key :
       {"tuNgay", "denNgay", "ngayChot", "ngay", "tu_ngay", "ngay_ct", "cursor_ngay", "applicable_date"})
    EXPECT_TRUE(is_date_key(key)) << key;
  for (const char* key : {"nam", "tu_ngay_x", "thangNgay", "denngay", "created_at", "datetime"})
    EXPECT_FALSE(is_date_key(key)) << key;
  for (const char* key : {"mst", "mstCty", "mstList", "mst_cty", "mstDoiTac", "mst_nguoi_ban"}) {
    EXPECT_TRUE(is_tax_code_argument_key(key)) << key;
  }
  for (const char* key : {"mstx", "tong_mst", "redirected_mst", "m"})
    EXPECT_FALSE(is_tax_code_argument_key(key)) << key;
}

}  // namespace
}  // namespace sokara::house_rules
