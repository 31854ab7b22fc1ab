#include "commands/command_map.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "commands/command_table.h"

namespace sokara {
namespace {

TEST(CommandMap, WritesRecordsArgumentsAndNames) {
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
    EXPECT_NE(ts.find(expected), std::string::npos) << "missing:\n" << expected << "\nin:\n" << ts;
  }
}

// The committed map is what the front end compiles against; it must be the one this table generates.
TEST(CommandMap, CommittedFrontEndMapIsCurrent) {
  const std::string path = SOKARA_SOURCE_DIR "/frontend/src/ipc/commands.generated.ts";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << path << "; run scripts/gen-command-map.sh";
  std::stringstream committed;
  committed << in.rdbuf();
  const std::string current = command_map_typescript(describe_command_table(build_command_table()));
  EXPECT_TRUE(committed.str() == current)
      << path << " is stale: the command table changed. Run scripts/gen-command-map.sh and commit the result.";
}

}  // namespace
}  // namespace sokara
