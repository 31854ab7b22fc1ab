#include "commands/command_map.h"

#include <fmt/format.h>

#include <string_view>

namespace sokara {

namespace {

// The TypeScript type of one described type.
std::string ts_type(const Json& type) {
  const std::string kind = type.value("kind", "");
  if (kind == "text" || kind == "date" || kind == "datetime") return "string";
  if (kind == "integer" || kind == "int32" || kind == "unsigned" || kind == "u32" || kind == "number") {
    return "number";
  }
  if (kind == "bool") return "boolean";
  if (kind == "list") {
    std::string element = type.contains("element") ? ts_type(type["element"]) : "unknown";
    return element.find(' ') == std::string::npos ? element + "[]" : "(" + element + ")[]";
  }
  if (kind == "record") return type.value("name", "unknown");
  return "unknown";
}

// A key as a property name: bare when it is an identifier, quoted otherwise.
std::string property(std::string_view key) {
  bool identifier = !key.empty() && !(key[0] >= '0' && key[0] <= '9');
  for (char c : key) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    identifier = identifier && ok;
  }
  return identifier ? std::string(key) : write_json(Json(key));
}

// One member line: required keys must be sent; optional ones may be left out or sent as null; keys with a default
// may be left out.
std::string member(const std::string& key, const Json& type, std::string_view presence) {
  if (presence == "required") return fmt::format("  {}: {};\n", property(key), ts_type(type));
  if (presence == "optional") return fmt::format("  {}?: {} | null;\n", property(key), ts_type(type));
  return fmt::format("  {}?: {};\n", property(key), ts_type(type));
}

}  // namespace

std::string command_map_typescript(const Json& description) {
  std::string out =
      "// Generated from the back end's command table by scripts/gen-command-map.sh. Do not edit: a test of the\n"
      "// back end fails when this file differs from what the current table generates.\n"
      "/* eslint-disable */\n\n";

  out +=
      "// Records sent inside arguments. Optional fields may be left out or null; fields with a default may be\n"
      "// left out.\n";
  for (const auto& [name, record] : description["records"].items()) {
    out += fmt::format("export interface {} {{\n", name);
    for (const auto& field : record["fields"]) {
      std::string line = member(field["key"].get<std::string>(), field["type"], field["presence"].get<std::string>());
      if (field.contains("other_keys")) {
        line.pop_back();
        line += fmt::format(" // also read as {}\n", write_json(field["other_keys"]));
      }
      out += line;
    }
    out += "}\n\n";
  }

  out +=
      "// The arguments of every command, by name. Optional arguments may be left out or sent as null.\n"
      "export interface CommandArgs {\n";
  for (const auto& command : description["commands"]) {
    const std::string name = command["name"].get<std::string>();
    if (command["args"].empty()) {
      out += fmt::format("  {}: Record<string, never>;\n", property(name));
      continue;
    }
    out += fmt::format("  {}: {{\n", property(name));
    for (const auto& arg : command["args"]) {
      std::string line =
          member(arg["key"].get<std::string>(), arg["type"], arg["optional"].get<bool>() ? "optional" : "required");
      out += "  " + line;
    }
    out += "  };\n";
  }
  out += "}\n\n";

  out += "export type CommandName = keyof CommandArgs;\n\n";
  out +=
      "// Every command name, in the order of the table.\n"
      "export const COMMAND_NAMES: readonly CommandName[] = [\n";
  for (const auto& command : description["commands"]) {
    out += fmt::format("  {},\n", write_json(command["name"]));
  }
  out += "];\n\n";

  out +=
      "// Commands that need the application's state (the database); the others answer even before start-up ends.\n"
      "export const NEEDS_STATE: ReadonlySet<CommandName> = new Set<CommandName>([\n";
  for (const auto& command : description["commands"]) {
    if (command["needs_state"].get<bool>()) out += fmt::format("  {},\n", write_json(command["name"]));
  }
  out += "]);\n";
  return out;
}

}  // namespace sokara
