// A long read split into parts that run side by side, each through a pooled connection of its own, without ever
// waiting for a connection while holding one; and the rule that makes such a read see one state of the store.
#pragma once

#include <cstddef>
#include <functional>

#include "core/result.h"
#include "db/pool.h"
#include "db/sqlite.h"

namespace sokara::db {

// How the parts of a read run: side by side, or one after the other through the caller's own connection.
enum class Parts { side_by_side, in_turn };

// Runs `read(conn, part)` for every part in [0, parts). Side by side: part 0 through `own` on the calling thread,
// each other part through a connection the pool lends at once (Pool::try_acquire), on a thread of its own; a part
// for which no connection or no thread is had runs through `own` after part 0, so the read never waits for the pool.
// In turn: every part through `own`, in order. Returns once every part has ended: the first failure in part order,
// or ok. An exception of a part is thrown here.
Status read_in_parts(Pool& pool, Connection& own, std::size_t parts,
                     const std::function<Status(Connection&, std::size_t part)>& read, Parts how = Parts::side_by_side);

// Parts read through different connections each see the store as it was when they began. `read(how)` runs once
// with its parts side by side; when another connection committed while it ran (`own`'s data version moved), it
// runs again with its parts in turn, inside one read transaction on `own`, so what it read is one state of the store.
// `read` must write its whole outcome each time it runs.
Status read_one_state(Connection& own, const std::function<Status(Parts how)>& read);

}  // namespace sokara::db
