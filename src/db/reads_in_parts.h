// A long read split into parts that run side by side, each through a pooled connection of its own, without ever
// waiting for a connection while holding one.
#pragma once

#include <cstddef>
#include <functional>

#include "core/result.h"
#include "db/pool.h"
#include "db/sqlite.h"

namespace sokara::db {

// Runs `read(conn, part)` for every part in [0, parts): part 0 through `own` on the calling thread, each other part
// through a connection the pool lends at once (Pool::try_acquire), on a thread of its own. A part for which no
// connection or no thread is had runs through `own` after part 0, so the read never waits for the pool. Returns
// once every part has ended: the first failure in part order, or ok. An exception of a part is thrown here.
Status read_in_parts(Pool& pool, Connection& own, std::size_t parts,
                     const std::function<Status(Connection&, std::size_t part)>& read);

}  // namespace sokara::db
