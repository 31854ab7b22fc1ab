// Keeps a fault of a database's write-ahead index from ending the process. SQLite keeps the index of a database in
// WAL mode in the file "{database}-shm", mapped into memory and written in place; once that file may no longer be
// written (made immutable, or refused by its file system), a write into a page of the mapping raises SIGBUS, which
// would end the process with every call in flight.
//
// Every connection opens its files through a VFS that wraps SQLite's own "unix" one and notes where each index is
// mapped. A SIGBUS inside such a mapping is answered by giving the faulting page a private copy of its contents, so
// the write under way lands in memory and the statement in progress ends as it would have (a commit whose pages are
// in the log stays committed: the next start reads it back from the log). The index is then marked failed for the
// life of the process: no new transaction starts on that database (each lock of its index is refused with
// SQLITE_IOERR_SHMLOCK, said in Vietnamese by db/storage_errors.h), so nothing goes on with an index that other
// processes no longer share with this one. A SIGBUS anywhere else goes to the handler that was installed before
// (the crash reports'), or ends the process as it would have.
#pragma once

#include <string>

namespace sokara::db {

// Makes the guarding VFS SQLite's default, once; called before the first connection opens (db/sqlite.h does).
void install_wal_index_guard();

// Whether the write-ahead index of the database at `path` (as its connections were opened) failed in this process.
bool wal_index_failed(const std::string& path);

}  // namespace sokara::db
