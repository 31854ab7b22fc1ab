#include "db/reads_in_parts.h"

#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/thread.h"

namespace sokara::db {

Status read_in_parts(Pool& pool, Connection& own, std::size_t parts,
                     const std::function<Status(Connection&, std::size_t part)>& read) {
  std::vector<Status> ended(parts);
  std::vector<std::exception_ptr> thrown(parts);
  std::vector<std::optional<PooledConnection>> lent(parts);
  std::vector<std::thread> threads;
  std::vector<std::size_t> here;  // parts read through `own`, in order
  const auto run = [&](Connection& conn, std::size_t part) {
    try {
      ended[part] = read(conn, part);
    } catch (...) {
      thrown[part] = std::current_exception();
    }
  };
  for (std::size_t part = 1; part < parts; ++part) {
    auto conn = pool.try_acquire();
    if (!conn || !*conn) {
      here.push_back(part);
      continue;
    }
    lent[part].emplace(std::move(**conn));
    try {
      threads.push_back(start_thread("sokara-read", [&run, &lent, part] { run(**lent[part], part); }));
    } catch (const std::system_error&) {
      lent[part].reset();
      here.push_back(part);
    }
  }
  if (parts > 0) run(own, 0);
  for (const std::size_t part : here) run(own, part);
  for (std::thread& t : threads) t.join();
  lent.clear();
  for (std::size_t part = 0; part < parts; ++part) {
    if (thrown[part]) std::rethrow_exception(thrown[part]);
    if (!ended[part]) return ended[part];
  }
  return {};
}

}  // namespace sokara::db
