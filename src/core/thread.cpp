#include "core/thread.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace sokara {

AltSignalStack::AltSignalStack() {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t mapped = kAltSignalStackBytes + page;
  void* base =
      ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (base == MAP_FAILED) return;
  // The lowest page stays inaccessible: a handler that outgrows the stack faults instead of writing past it.
  if (::mprotect(base, page, PROT_NONE) != 0) {
    ::munmap(base, mapped);
    return;
  }
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(base) + page;
  stack.ss_size = kAltSignalStackBytes;
  if (::sigaltstack(&stack, &previous_) != 0) {
    ::munmap(base, mapped);
    return;
  }
  base_ = base;
  mapped_ = mapped;
}

AltSignalStack::~AltSignalStack() {
  if (!base_) return;
  // A previous stack (a sanitizer's, say) is handed back to its owner; otherwise the thread is left without one.
  stack_t restore = previous_;
  if (restore.ss_flags & SS_DISABLE) {
    restore = {};
    restore.ss_flags = SS_DISABLE;
  }
  ::sigaltstack(&restore, nullptr);
  ::munmap(base_, mapped_);
}

ThreadSetup::ThreadSetup(std::string_view name) {
  char short_name[16] = {};
  name.copy(short_name, sizeof short_name - 1);
  ::pthread_setname_np(::pthread_self(), short_name);
}

}  // namespace sokara
