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

// One member line of something a call sends: required keys must be sent; optional ones may be left out or sent as
// null; keys with a default may be left out.
std::string member(const std::string& key, const Json& type, std::string_view presence) {
  if (presence == "required") return fmt::format("  {}: {};\n", property(key), ts_type(type));
  if (presence == "optional") return fmt::format("  {}?: {} | null;\n", property(key), ts_type(type));
  return fmt::format("  {}?: {};\n", property(key), ts_type(type));
}

// One member line of a record only replies carry: every key is written, an optional one as null when none, except
// the keys left out when none (and those of them that may hold null when present).
std::string reply_member(const std::string& key, const Json& type, std::string_view presence, bool omitted,
                         bool null_when_present) {
  if (presence != "optional") return fmt::format("  {}: {};\n", property(key), ts_type(type));
  if (omitted && null_when_present) return fmt::format("  {}?: {} | null;\n", property(key), ts_type(type));
  if (omitted) return fmt::format("  {}?: {};\n", property(key), ts_type(type));
  return fmt::format("  {}: {} | null;\n", property(key), ts_type(type));
}

// An event's name as a property name: "rag-stream" is ragStream.
std::string camel_case(std::string_view name) {
  std::string out;
  bool upper = false;
  for (char c : name) {
    if (c == '-' || c == '_') {
      upper = !out.empty();
      continue;
    }
    out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return out;
}

// What a call of a command resolves with.
std::string result_type(const Json& result) {
  const std::string form = result.value("form", "unknown");
  if (form == "null") return "null";
  if (form == "value") return ts_type(result["type"]);
  if (form == "envelope") return fmt::format("ApiResponse<{}>", ts_type(result["type"]));
  if (form == "empty_envelope") return "ApiResponse<null>";
  return "unknown";
}

}  // namespace

std::string command_map_typescript(const Json& description) {
  std::string out =
      "// Generated from the back end's command table by scripts/gen-command-map.sh. Do not edit: a test of the\n"
      "// back end fails when this file differs from what the current table generates.\n"
      "/* eslint-disable */\n\n";

  out +=
      "// Records of arguments and replies. In a record that a call sends, optional fields may be left out or null\n"
      "// and fields with a default may be left out. In a record that only replies carry, every field is there (an\n"
      "// optional one null when none) except the fields marked \"?\", which a reply leaves out when it has none.\n";
  for (const auto& [name, record] : description["records"].items()) {
    out += fmt::format("export interface {} {{\n", name);
    const bool sent = record.value("in_arguments", true);
    for (const auto& field : record["fields"]) {
      const std::string key = field["key"].get<std::string>();
      const std::string presence = field["presence"].get<std::string>();
      std::string line = sent ? member(key, field["type"], presence)
                              : reply_member(key, field["type"], presence, field.value("omitted_when_none", false),
                                             field.value("null_when_present", false));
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

  out +=
      "/** The reply envelope of a command whose payload under `data` has the type T. */\n"
      "export interface ApiResponse<T> {\n"
      "  success: boolean;\n"
      "  data: T | null;\n"
      "  error: string | null;\n"
      "  message: string | null;\n"
      "}\n\n";
  if (description.contains("error_kinds")) {
    out +=
        "// The kinds of failure whose code the back end sets beside a rejection's text or a reply envelope that\n"
        "// holds a failure (`ErrorKind`; a failure of no finer kind has none), for code to act on, never the text.\n"
        "export const ERROR_KINDS = [\n";
    for (const auto& code : description["error_kinds"]) out += fmt::format("  {},\n", write_json(code));
    out += "] as const;\n\nexport type ErrorKind = (typeof ERROR_KINDS)[number];\n\n";
    out +=
        "// The dispatcher's own codes beside a rejection: a command or service this build lacks, an argument the\n"
        "// call cannot use (its text is for the developer), an argument whose value cannot be used (its reason,\n"
        "// after the text's prefix, is the user's to read).\n";
    const Json& codes = description["codes"];
    out += fmt::format("export const CODE_NOT_IN_THIS_BUILD = {};\n", write_json(codes["not_in_this_build"]));
    out += fmt::format("export const CODE_INVALID_ARGS = {};\n", write_json(codes["invalid_args"]));
    out += fmt::format("export const CODE_INVALID_VALUE = {};\n\n", write_json(codes["invalid_value"]));
  }

  out +=
      "// What a call of every command resolves with, by name: unknown where the body is not in this build yet or\n"
      "// answers free JSON that no record declares.\n"
      "export interface CommandResults {\n";
  for (const auto& command : description["commands"]) {
    out += fmt::format("  {}: {};\n", property(command["name"].get<std::string>()),
                       command.contains("result") ? result_type(command["result"]) : "unknown");
  }
  out += "}\n\n";

  if (description.contains("events")) {
    out +=
        "// The payload of every event the back end sends, by name.\n"
        "export interface EventPayloads {\n";
    for (const auto& event : description["events"]) {
      out += fmt::format("  {}: {};\n", property(event["name"].get<std::string>()), ts_type(event["payload"]));
    }
    out += "}\n\n";
    out += "export type EventName = keyof EventPayloads;\n\n";
    out +=
        "// Every event's name as a constant, so that no page spells one.\n"
        "export const EVENTS = {\n";
    for (const auto& event : description["events"]) {
      const std::string name = event["name"].get<std::string>();
      out += fmt::format("  {}: {},\n", camel_case(name), write_json(Json(name)));
    }
    out += "} as const satisfies Record<string, EventName>;\n\n";
  }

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
