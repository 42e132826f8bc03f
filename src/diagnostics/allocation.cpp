// Allocation inside the extension module never throws into the interpreter:
// a failed allocation ends the process with the size it asked for. These
// replacements stay local to the module (only the init symbol is exported),
// so the rest of the process keeps its own operator new.
#include <cstdlib>
#include <new>

#include "diagnostics/failure.hpp"

namespace {

void* allocate_or_fail(std::size_t bytes) noexcept {
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr) quorlex::diag::fail_allocation(bytes);
    return p;
}

}  // namespace

void* operator new(std::size_t bytes) { return allocate_or_fail(bytes); }
void* operator new[](std::size_t bytes) { return allocate_or_fail(bytes); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
