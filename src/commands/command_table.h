// The fixed table of every front-end command: the subsystems' declarations joined in the contract's order.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "dispatch/command.h"

namespace sokara {

// The commands of one subsystem of the front-end contract, in their order.
struct CommandGroup {
  std::string_view subsystem;
  std::span<const std::string_view> commands;
};

// The groups in the order of the table; together they hold every command name once.
std::span<const CommandGroup> command_groups();

// Every command name in the order of the table: the groups' names one after the other.
std::span<const std::string_view> command_order();

// Joins the subsystems' declaration lists into one table in `order`. Fails naming the first command that is declared
// twice, listed twice, declared but not in the order, or in the order but not declared.
Result<std::vector<CommandEntry>> join_command_lists(std::span<const std::string_view> order,
                                                     std::vector<std::vector<CommandEntry>> lists);

// The contract's 128 commands in the order of their subsystems, then the commands this build adds. Commands whose
// bodies are not built yet have no glue.
std::vector<CommandEntry> build_command_table();

// The table as data for the generated front-end command map: {"commands": [{name, needs_state, args: [{key, type,
// optional}], result: {form, type?}}], "records": {name: {fields: [{key, type, presence, default?, other_keys?,
// omitted_when_none?}], optional_tail, in_arguments, sorted_keys}}}. A type is {"kind"}, plus "element" for a list
// and "name" for a record; every record met, nested ones too, is listed once, `in_arguments` when a call sends it.
// A result's form is "unknown", "null", "value", "envelope" (an ApiResponse whose `data` has the type) or
// "empty_envelope" (an ApiResponse whose `data` is always null). "events": [{name, payload: type}] is the event
// table (event_table.h), its payload records listed with the others. "error_kinds" lists the code of every kind of
// failure that has one (core/result.h), in the kinds' order; "codes" the dispatcher's own {invalid_args,
// not_in_this_build}.
Json describe_command_table(const std::vector<CommandEntry>& table);

}  // namespace sokara
