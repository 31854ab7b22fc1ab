#include "db/wal_index_guard.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/log.h"

namespace sokara::db {

namespace {

// One database's index as this process sees it; kept for the life of the process (the signal handler reads it).
struct IndexState {
  std::string path;
  std::atomic<bool> failed{false};
  std::atomic<bool> told{false};
};

std::mutex g_states_mu;
// Never destroyed: a signal may come while the process ends.
auto* const g_states = new std::map<std::string, std::unique_ptr<IndexState>, std::less<>>();

IndexState* state_for(const char* path) {
  std::lock_guard lock(g_states_mu);
  auto& slot = (*g_states)[path];
  if (!slot) {
    slot = std::make_unique<IndexState>();
    slot->path = path;
  }
  return slot.get();
}

// The mapped regions of every index, read by the signal handler without a lock: a slot is filled before its
// `begin` is published and emptied by clearing `begin` first. `users` counts the connections that mapped it
// (SQLite shares one mapping between the connections of a process); it is touched under g_regions_mu only.
struct Region {
  std::atomic<uintptr_t> begin{0};
  std::atomic<size_t> bytes{0};
  std::atomic<IndexState*> state{nullptr};
  int users = 0;
};
constexpr size_t kRegions = 1024;
Region g_regions[kRegions];
std::mutex g_regions_mu;

// The pages given a private copy, so a second thread faulting on the same page does not copy it again; emptied with
// their region. Guarded by g_repairing, which the handler also takes.
constexpr size_t kRepairedPages = 4096;
uintptr_t g_repaired[kRepairedPages];
std::atomic_flag g_repairing = ATOMIC_FLAG_INIT;
size_t g_page_bytes = 4096;
// The copy of the page being repaired: the handler may not allocate.
alignas(64) unsigned char g_page_copy[1 << 16];

struct sigaction g_previous {};
std::once_flag g_handler_once;

void lock_repairs() {
  while (g_repairing.test_and_set(std::memory_order_acquire)) {
  }
}
void unlock_repairs() { g_repairing.clear(std::memory_order_release); }

IndexState* state_at(uintptr_t address) {
  for (Region& r : g_regions) {
    const uintptr_t begin = r.begin.load(std::memory_order_acquire);
    if (begin != 0 && address >= begin && address - begin < r.bytes.load(std::memory_order_relaxed)) {
      return r.state.load(std::memory_order_relaxed);
    }
  }
  return nullptr;
}

// Gives `page` a private, writable copy of what it holds now, unless an earlier fault did. Only calls that are
// safe in a signal handler (memcpy, mmap).
bool repair(uintptr_t page) {
  lock_repairs();
  bool done = std::find(std::begin(g_repaired), std::end(g_repaired), page) != std::end(g_repaired);
  if (!done) {
    uintptr_t* free_slot = std::find(std::begin(g_repaired), std::end(g_repaired), uintptr_t{0});
    if (free_slot != std::end(g_repaired) && g_page_bytes <= sizeof g_page_copy) {
      auto* at = reinterpret_cast<unsigned char*>(page);
      std::memcpy(g_page_copy, at, g_page_bytes);
      if (::mmap(at, g_page_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
          MAP_FAILED) {
        std::memcpy(at, g_page_copy, g_page_bytes);
        *free_slot = page;
        done = true;
      }
    }
  }
  unlock_repairs();
  return done;
}

void on_bus_error(int number, siginfo_t* info, void* context) {
  // Only a fault of the memory access itself (si_code > 0), never a signal another process sent.
  const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  IndexState* state = info->si_code > 0 ? state_at(address) : nullptr;
  if (state && repair(address & ~(uintptr_t{g_page_bytes} - 1))) {
    state->failed.store(true);
    return;  // the faulting write runs again, into the private page
  }
  // Not ours: the handler from before takes it. A fault faults again on return, now under that handler; a signal
  // that was sent is sent again.
  ::sigaction(SIGBUS, &g_previous, nullptr);
  if (info->si_code <= 0) ::raise(number);
  (void)context;
}

void install_handler() {
  g_page_bytes = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = on_bus_error;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  ::sigaction(SIGBUS, &action, &g_previous);
}

void add_region(uintptr_t begin, size_t bytes, IndexState* state) {
  std::call_once(g_handler_once, install_handler);
  std::lock_guard lock(g_regions_mu);
  Region* free_slot = nullptr;
  for (Region& r : g_regions) {
    if (r.begin.load(std::memory_order_relaxed) == begin) {
      ++r.users;
      return;
    }
    if (!free_slot && r.users == 0) free_slot = &r;
  }
  if (!free_slot) return;  // more indexes than slots: such a fault ends the process, as without this guard
  free_slot->users = 1;
  free_slot->bytes.store(bytes, std::memory_order_relaxed);
  free_slot->state.store(state, std::memory_order_relaxed);
  free_slot->begin.store(begin, std::memory_order_release);
}

void drop_region(uintptr_t begin) {
  std::lock_guard lock(g_regions_mu);
  for (Region& r : g_regions) {
    if (r.users == 0 || r.begin.load(std::memory_order_relaxed) != begin) continue;
    if (--r.users > 0) return;
    const size_t bytes = r.bytes.load(std::memory_order_relaxed);
    r.begin.store(0, std::memory_order_release);
    // SQLite unmaps the region next; an address it held may then be mapped again by anything.
    lock_repairs();
    for (uintptr_t& page : g_repaired) {
      if (page >= begin && page - begin < bytes) page = 0;
    }
    unlock_repairs();
    return;
  }
}

sqlite3_vfs* g_unix = nullptr;
sqlite3_vfs g_vfs;

// A file opened through the guard: SQLite's own file follows it in the same allocation.
struct GuardFile {
  sqlite3_file base;
  sqlite3_file* real;
  IndexState* index;               // the main database's; none for its journals
  std::vector<uintptr_t>* mapped;  // the index regions this connection mapped
};

sqlite3_file* real_of(sqlite3_file* file) { return reinterpret_cast<GuardFile*>(file)->real; }

void drop_mapped(GuardFile& file) {
  if (!file.mapped) return;
  for (uintptr_t begin : *file.mapped) drop_region(begin);
  file.mapped->clear();
}

int guard_close(sqlite3_file* file) {
  auto& g = *reinterpret_cast<GuardFile*>(file);
  drop_mapped(g);
  delete g.mapped;
  g.mapped = nullptr;
  return g.real->pMethods->xClose(g.real);
}
int guard_read(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
  return real_of(f)->pMethods->xRead(real_of(f), buf, n, at);
}
int guard_write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
  return real_of(f)->pMethods->xWrite(real_of(f), buf, n, at);
}
int guard_truncate(sqlite3_file* f, sqlite3_int64 size) { return real_of(f)->pMethods->xTruncate(real_of(f), size); }
int guard_sync(sqlite3_file* f, int flags) { return real_of(f)->pMethods->xSync(real_of(f), flags); }
int guard_file_size(sqlite3_file* f, sqlite3_int64* size) { return real_of(f)->pMethods->xFileSize(real_of(f), size); }
int guard_lock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xLock(real_of(f), level); }
int guard_unlock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xUnlock(real_of(f), level); }
int guard_check_reserved(sqlite3_file* f, int* out) {
  return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
}
int guard_file_control(sqlite3_file* f, int op, void* arg) {
  return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
}
int guard_sector_size(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int guard_device(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }

int guard_shm_map(sqlite3_file* file, int region, int bytes, int extend, void volatile** out) {
  auto& g = *reinterpret_cast<GuardFile*>(file);
  const int rc = g.real->pMethods->xShmMap(g.real, region, bytes, extend, out);
  if ((rc == SQLITE_OK || rc == SQLITE_READONLY) && *out && g.index) {
    const auto begin = reinterpret_cast<uintptr_t>(const_cast<void*>(*out));
    if (!g.mapped) g.mapped = new std::vector<uintptr_t>();
    if (std::find(g.mapped->begin(), g.mapped->end(), begin) == g.mapped->end()) {
      g.mapped->push_back(begin);
      add_region(begin, static_cast<size_t>(bytes), g.index);
    }
  }
  return rc;
}

int guard_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
  auto& g = *reinterpret_cast<GuardFile*>(file);
  if ((flags & SQLITE_SHM_LOCK) && g.index && g.index->failed.load()) {
    if (!g.index->told.exchange(true)) {
      log_line("DB", "Tệp chỉ mục nhật ký WAL " + g.index->path +
                         "-shm không ghi được nữa; ngừng đọc ghi cơ sở dữ liệu này đến khi mở lại Sokara");
    }
    return SQLITE_IOERR_SHMLOCK;
  }
  return g.real->pMethods->xShmLock(g.real, offset, n, flags);
}
void guard_shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int guard_shm_unmap(sqlite3_file* file, int delete_flag) {
  auto& g = *reinterpret_cast<GuardFile*>(file);
  drop_mapped(g);
  return g.real->pMethods->xShmUnmap(g.real, delete_flag);
}
int guard_fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
  return real_of(f)->pMethods->xFetch(real_of(f), at, n, out);
}
int guard_unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
  return real_of(f)->pMethods->xUnfetch(real_of(f), at, p);
}

// The methods of a guarded file, one table per version SQLite's own file offers (the later members only exist from
// their version on).
const sqlite3_io_methods* methods_of_version(int version) {
  static const sqlite3_io_methods tables[3] = {
      {1, guard_close, guard_read, guard_write, guard_truncate, guard_sync, guard_file_size, guard_lock, guard_unlock,
       guard_check_reserved, guard_file_control, guard_sector_size, guard_device, nullptr, nullptr, nullptr, nullptr,
       nullptr, nullptr},
      {2, guard_close, guard_read, guard_write, guard_truncate, guard_sync, guard_file_size, guard_lock, guard_unlock,
       guard_check_reserved, guard_file_control, guard_sector_size, guard_device, guard_shm_map, guard_shm_lock,
       guard_shm_barrier, guard_shm_unmap, nullptr, nullptr},
      {3, guard_close, guard_read, guard_write, guard_truncate, guard_sync, guard_file_size, guard_lock, guard_unlock,
       guard_check_reserved, guard_file_control, guard_sector_size, guard_device, guard_shm_map, guard_shm_lock,
       guard_shm_barrier, guard_shm_unmap, guard_fetch, guard_unfetch},
  };
  return &tables[std::clamp(version, 1, 3) - 1];
}

int guard_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto& g = *reinterpret_cast<GuardFile*>(file);
  g.base.pMethods = nullptr;
  g.real = reinterpret_cast<sqlite3_file*>(&g + 1);
  g.index = nullptr;
  g.mapped = nullptr;
  const int rc = g_unix->xOpen(g_unix, name, g.real, flags, out_flags);
  if (!g.real->pMethods) return rc;
  if ((flags & SQLITE_OPEN_MAIN_DB) && name) g.index = state_for(name);
  g.base.pMethods = methods_of_version(g.real->pMethods->iVersion);
  return rc;
}

// The rest of the VFS is SQLite's own, given its own VFS object.
int guard_delete(sqlite3_vfs*, const char* name, int sync) { return g_unix->xDelete(g_unix, name, sync); }
int guard_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g_unix->xAccess(g_unix, name, flags, out);
}
int guard_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return g_unix->xFullPathname(g_unix, name, n, out);
}
void* guard_dl_open(sqlite3_vfs*, const char* name) { return g_unix->xDlOpen(g_unix, name); }
void guard_dl_error(sqlite3_vfs*, int n, char* out) { g_unix->xDlError(g_unix, n, out); }
void (*guard_dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return g_unix->xDlSym(g_unix, handle, symbol);
}
void guard_dl_close(sqlite3_vfs*, void* handle) { g_unix->xDlClose(g_unix, handle); }
int guard_randomness(sqlite3_vfs*, int n, char* out) { return g_unix->xRandomness(g_unix, n, out); }
int guard_sleep(sqlite3_vfs*, int microseconds) { return g_unix->xSleep(g_unix, microseconds); }
int guard_current_time(sqlite3_vfs*, double* out) { return g_unix->xCurrentTime(g_unix, out); }
int guard_last_error(sqlite3_vfs*, int n, char* out) { return g_unix->xGetLastError(g_unix, n, out); }
int guard_current_time64(sqlite3_vfs*, sqlite3_int64* out) { return g_unix->xCurrentTimeInt64(g_unix, out); }
int guard_set_system_call(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
  return g_unix->xSetSystemCall(g_unix, name, call);
}
sqlite3_syscall_ptr guard_get_system_call(sqlite3_vfs*, const char* name) {
  return g_unix->xGetSystemCall(g_unix, name);
}
const char* guard_next_system_call(sqlite3_vfs*, const char* name) { return g_unix->xNextSystemCall(g_unix, name); }

}  // namespace

void install_wal_index_guard() {
  static const bool installed = [] {
    g_unix = sqlite3_vfs_find("unix");
    if (!g_unix || g_unix->iVersion < 3) return false;
    g_vfs = *g_unix;
    g_vfs.zName = "sokara-guarded";
    g_vfs.szOsFile = static_cast<int>(sizeof(GuardFile)) + g_unix->szOsFile;
    g_vfs.pNext = nullptr;
    g_vfs.pAppData = nullptr;
    g_vfs.xOpen = guard_open;
    g_vfs.xDelete = guard_delete;
    g_vfs.xAccess = guard_access;
    g_vfs.xFullPathname = guard_full_pathname;
    g_vfs.xDlOpen = guard_dl_open;
    g_vfs.xDlError = guard_dl_error;
    g_vfs.xDlSym = guard_dl_sym;
    g_vfs.xDlClose = guard_dl_close;
    g_vfs.xRandomness = guard_randomness;
    g_vfs.xSleep = guard_sleep;
    g_vfs.xCurrentTime = guard_current_time;
    g_vfs.xGetLastError = guard_last_error;
    g_vfs.xCurrentTimeInt64 = guard_current_time64;
    g_vfs.xSetSystemCall = guard_set_system_call;
    g_vfs.xGetSystemCall = guard_get_system_call;
    g_vfs.xNextSystemCall = guard_next_system_call;
    return sqlite3_vfs_register(&g_vfs, 1) == SQLITE_OK;
  }();
  (void)installed;
}

bool wal_index_failed(const std::string& path) {
  // Files are named as SQLite names them when it opens them: by their full path.
  std::string full = path;
  if (g_unix) {
    std::vector<char> buffer(static_cast<size_t>(g_unix->mxPathname) + 1);
    if (g_unix->xFullPathname(g_unix, path.c_str(), static_cast<int>(buffer.size()), buffer.data()) == SQLITE_OK) {
      full = buffer.data();
    }
  }
  std::lock_guard lock(g_states_mu);
  auto it = g_states->find(full);
  return it != g_states->end() && it->second->failed.load();
}

}  // namespace sokara::db
