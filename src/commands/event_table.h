// The events the back end sends to the front end, declared once beside the command table: each event's name (the
// constant its emitter sends it with) and the record of its payload, so that the front end's command map types
// `listen` by name and no page spells an event's name.
#pragma once

#include <string>
#include <vector>

#include "records/schema.h"

namespace sokara {

struct EventEntry {
  std::string name{};
  records::TypeShape payload{};
};

// Every event, in the order of their names.
const std::vector<EventEntry>& event_table();

}  // namespace sokara
