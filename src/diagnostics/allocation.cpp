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

// The non-throwing forms keep their contract (null on failure, for callers
// such as the temporary buffer of a stable sort that retry with less), and
// pair with the frees above so that every block is released by the
// allocator that made it.
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return std::malloc(bytes == 0 ? 1 : bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return std::malloc(bytes == 0 ? 1 : bytes); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

// Over-aligned blocks: aligned_alloc wants a size that is a multiple of the
// alignment.
namespace {

void* allocate_aligned(std::size_t bytes, std::align_val_t alignment) noexcept {
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (bytes == 0 ? align : (bytes + align - 1) / align * align);
    return std::aligned_alloc(align, rounded);
}

}  // namespace

void* operator new(std::size_t bytes, std::align_val_t alignment) {
    void* p = allocate_aligned(bytes, alignment);
    if (p == nullptr) quorlex::diag::fail_allocation(bytes);
    return p;
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
    void* p = allocate_aligned(bytes, alignment);
    if (p == nullptr) quorlex::diag::fail_allocation(bytes);
    return p;
}
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate_aligned(bytes, alignment);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate_aligned(bytes, alignment);
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
