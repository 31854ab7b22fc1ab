/*
 * Checks the TypeScript text generated from a JSON description of commands, records and events.
 * Three tests pass handwritten descriptions to command_map_typescript and look for exact
 * fragments, so spaces and line ends inside a fragment count while the order of fragments does
 * not. The other two go through describe_command_table: an empty table for the error codes, and
 * the real table, whose output must equal the committed file byte for byte.
 */
#include "commands/command_map.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "commands/command_table.h"

namespace sokara {
namespace {

// The record's fields go through each presence. Required so_ct becomes a plain string, optional
// dien_giai may be left out or null, and but_toan, which has a default, may be left out but not
// null. The second key of mst_cty shows only as a remark, and x-y is quoted because a hyphen
// cannot stand in a bare TypeScript property name.
TEST(CommandMap, WritesRecordsArgumentsAndNames) {
  // No command names ButToan directly; it is reached through the list inside ChungTuInput and
  // still needs an interface of its own.
  const Json description = Json::parse(R"({
    "commands": [
      {"name": "health_check", "needs_state": true, "args": []},
      {"name": "lay_thong_bao_app", "needs_state": false,
       "args": [{"key": "page", "optional": true, "type": {"kind": "u32"}}]},
      {"name": "ke_toan_save_chung_tu", "needs_state": true,
       "args": [{"key": "params", "optional": false, "type": {"kind": "record", "name": "ChungTuInput"}}]}
    ],
    "records": {
      "ChungTuInput": {"optional_tail": 0, "fields": [
        {"key": "so_ct", "presence": "required", "type": {"kind": "text"}},
        {"key": "dien_giai", "presence": "optional", "type": {"kind": "text"}},
        {"key": "but_toan", "presence": "default", "default": [],
         "type": {"kind": "list", "element": {"kind": "record", "name": "ButToan"}}},
        {"key": "mst_cty", "presence": "required", "type": {"kind": "text"}, "other_keys": ["mst"]},
        {"key": "x-y", "presence": "required", "type": {"kind": "json_value"}}
      ]},
      "ButToan": {"optional_tail": 0, "fields": [{"key": "so_tien", "presence": "required", "type": {"kind": "number"}}]}
    }
  })");
  const std::string ts = command_map_typescript(description);
  // The Set fragment holds the commands whose needs_state is true. Its closing bracket follows
  // ke_toan_save_chung_tu directly and lay_thong_bao_app is not between the two names, so a
  // command without state slipping in would break the match.
  for (const char* expected : {
           "export interface ChungTuInput {\n"
           "  so_ct: string;\n"
           "  dien_giai?: string | null;\n"
           "  but_toan?: ButToan[];\n"
           "  mst_cty: string; // also read as [\"mst\"]\n"
           "  \"x-y\": unknown;\n"
           "}\n",
           "export interface ButToan {\n  so_tien: number;\n}\n",
           "  health_check: Record<string, never>;\n",
           "  lay_thong_bao_app: {\n    page?: number | null;\n  };\n",
           "  ke_toan_save_chung_tu: {\n    params: ChungTuInput;\n  };\n",
           "export const COMMAND_NAMES: readonly CommandName[] = [\n  \"health_check\",\n  \"lay_thong_bao_app\",\n"
           "  \"ke_toan_save_chung_tu\",\n];\n",
           "new Set<CommandName>([\n  \"health_check\",\n  \"ke_toan_save_chung_tu\",\n]);\n",
       }) {
    // EXPECT rather than ASSERT, so one run reports every missing fragment.
    EXPECT_NE(ts.find(expected), std::string::npos) << "missing:\n" << expected << "\nin:\n" << ts;
  }
}

// Each command's reply as its body returns it: an envelope around a record, a value, null, or unknown; records that
// only replies carry have every key (null when none) except the keys a free object leaves out.
TEST(CommandMap, WritesResultTypes) {
  // The records have in_arguments false, which changes how presence is written: cap has a default
  // and is still expected as a plain number without a question mark, unlike but_toan in the test
  // above. For optional fields the two flags decide: reason is omitted_when_none and gives
  // "reason?: string", removed_at adds null_when_present and gives "string | null" behind the
  // question mark, and ten_cty has neither, so its key is always there and may be null.
  const Json description = Json::parse(R"({
    "commands": [
      {"name": "xoa_cau_hinh", "needs_state": true, "args": [],
       "result": {"form": "envelope", "type": {"kind": "record", "name": "CompanyDeletion"}}},
      {"name": "ke_toan_list_tai_khoan", "needs_state": true, "args": [],
       "result": {"form": "envelope", "type": {"kind": "list", "element": {"kind": "record", "name": "TaiKhoan"}}}},
      {"name": "luu_cau_hinh", "needs_state": true, "args": [], "result": {"form": "envelope", "type": {"kind": "text"}}},
      {"name": "report_frontend_crash", "needs_state": true, "args": [], "result": {"form": "null"}},
      {"name": "echo", "needs_state": false, "args": [], "result": {"form": "value", "type": {"kind": "bool"}}},
      {"name": "rag_ask", "needs_state": true, "args": [], "result": {"form": "unknown"}},
      {"name": "health_check", "needs_state": true, "args": []}
    ],
    "records": {
      "CompanyDeletion": {"optional_tail": 0, "in_arguments": false, "sorted_keys": true, "fields": [
        {"key": "mst", "presence": "required", "type": {"kind": "text"}},
        {"key": "reason", "presence": "optional", "type": {"kind": "text"}, "omitted_when_none": true},
        {"key": "removed_at", "presence": "optional", "type": {"kind": "datetime"}, "omitted_when_none": true,
         "null_when_present": true},
        {"key": "ten_cty", "presence": "optional", "type": {"kind": "text"}}
      ]},
      "TaiKhoan": {"optional_tail": 0, "in_arguments": false, "sorted_keys": false, "fields": [
        {"key": "so_tk", "presence": "required", "type": {"kind": "text"}},
        {"key": "cap", "presence": "default", "default": 1, "type": {"kind": "integer"}}
      ]}
    }
  })");
  const std::string ts = command_map_typescript(description);
  // The form picks the wrapper, the type what goes inside: text in an envelope gives
  // ApiResponse<string>, a bool as a value gives a bare boolean. health_check has no result entry
  // and is expected as unknown, just like rag_ask, which says so.
  for (const char* expected : {
           "export interface CompanyDeletion {\n  mst: string;\n  reason?: string;\n  removed_at?: string | null;\n"
           "  ten_cty: string | null;\n}\n",
           "export interface TaiKhoan {\n  so_tk: string;\n  cap: number;\n}\n",
           "export interface ApiResponse<T> {\n  success: boolean;\n  data: T | null;\n  error: string | null;\n"
           "  message: string | null;\n}\n",
           "  xoa_cau_hinh: ApiResponse<CompanyDeletion>;\n",
           "  ke_toan_list_tai_khoan: ApiResponse<TaiKhoan[]>;\n",
           "  luu_cau_hinh: ApiResponse<string>;\n",
           "  report_frontend_crash: null;\n",
           "  echo: boolean;\n",
           "  rag_ask: unknown;\n",
           "  health_check: unknown;\n",
       }) {
    EXPECT_NE(ts.find(expected), std::string::npos) << "missing:\n" << expected << "\nin:\n" << ts;
  }
}

// The front end's codes of failure come from the kinds themselves: every kind's code but Failed's, in the kinds'
// order, beside the dispatcher's own codes.
TEST(CommandMap, WritesEveryKindsCodeAndTheDispatchersCodes) {
  // An empty table is enough, since the codes do not come from the commands.
  const std::string ts = command_map_typescript(describe_command_table({}));
  std::string kinds = "export const ERROR_KINDS = [\n";
  // Counts up from 0 until is_error_kind refuses a value, so a kind added at the end is covered
  // without touching this test. The kinds have to be numbered without gaps, or the loop would stop
  // early.
  for (int value = 0; is_error_kind(static_cast<ErrorKind>(value)); ++value) {
    const std::string code = error_kind_code(static_cast<ErrorKind>(value));
    if (!code.empty()) kinds += "  \"" + code + "\",\n";
  }
  // With the opening and closing lines in the compared text, an extra, missing or reordered code
  // fails the search.
  kinds += "] as const;\n\nexport type ErrorKind = (typeof ERROR_KINDS)[number];\n";
  EXPECT_NE(ts.find(kinds), std::string::npos) << ts;
  // A literal code guards the loop above: if every kind's code came back empty, both lists would
  // be empty and still match.
  EXPECT_NE(ts.find("  \"already_exists\",\n"), std::string::npos);
  EXPECT_NE(ts.find("export const CODE_NOT_IN_THIS_BUILD = \"not_in_this_build\";\n"), std::string::npos);
  EXPECT_NE(ts.find("export const CODE_INVALID_ARGS = \"invalid_args\";\n"), std::string::npos);
}

// The committed map is what the front end compiles against; it must be the one this table generates.
TEST(CommandMap, CommittedFrontEndMapIsCurrent) {
  const std::string path = SOKARA_SOURCE_DIR "/frontend/src/ipc/commands.generated.ts";
  // Binary mode keeps the line ends as stored, so the comparison is of the file's real bytes.
  std::ifstream in(path, std::ios::binary);
  // Stops here, because an unreadable file would otherwise be reported as stale.
  ASSERT_TRUE(in) << "missing " << path << "; run scripts/gen-command-map.sh";
  std::stringstream committed;
  committed << in.rdbuf();
  const std::string current = command_map_typescript(describe_command_table(build_command_table()));
  // Compared inside EXPECT_TRUE so that a failure prints the advice below and not both complete
  // texts.
  EXPECT_TRUE(committed.str() == current)
      << path << " is stale: the command table changed. Run scripts/gen-command-map.sh and commit the result.";
}

// Every event by name with its payload's record, and a constant for each name so that no page spells one.
TEST(CommandMap, WritesEventPayloadsAndNames) {
  // The payload records are not described under "records"; the event map needs only their names.
  const Json description = Json::parse(R"({
    "commands": [],
    "events": [
      {"name": "detail-backfill-progress", "payload": {"kind": "record", "name": "BackfillStatus"}},
      {"name": "rag-stream", "payload": {"kind": "record", "name": "RagStreamEvent"}}
    ],
    "records": {}
  })");
  const std::string ts = command_map_typescript(description);
  // Event names keep their hyphens and are quoted as keys of EventPayloads. The constants drop
  // each hyphen and raise the letter after it: detail-backfill-progress becomes
  // detailBackfillProgress, with the original name as its value.
  for (const char* expected : {
           "export interface EventPayloads {\n  \"detail-backfill-progress\": BackfillStatus;\n"
           "  \"rag-stream\": RagStreamEvent;\n}\n",
           "export type EventName = keyof EventPayloads;\n",
           "export const EVENTS = {\n  detailBackfillProgress: \"detail-backfill-progress\",\n"
           "  ragStream: \"rag-stream\",\n} as const satisfies Record<string, EventName>;\n",
       }) {
    EXPECT_NE(ts.find(expected), std::string::npos) << "missing:\n" << expected << "\nin:\n" << ts;
  }
}

}  // namespace
}  // namespace sokara
