// Working memory of one call of the automatic ordering: the buffers every
// step draws from the call's arena, and the names the steps give them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory_resource>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "engines/auto/order.hpp"

namespace quorlex::auto_::detail {

// Whether the build checks every memory access (AddressSanitizer).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kCheckedAccesses = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kCheckedAccesses = true;
#else
inline constexpr bool kCheckedAccesses = false;
#endif
#else
inline constexpr bool kCheckedAccesses = false;
#endif

inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Every buffer of the steps draws on the call's own arena (see
// order_boxes_within) through this allocator, and copies of a buffer draw
// on the same arena. Elements made without a value are left unset, as for
// a plain array: resizing a buffer that is written in full next costs no
// pass over its memory. A buffer that is read before it is written is
// given its value (`Buffer<T>(n, 0, mem)`).
template <class T>
class ArenaAllocator : public std::pmr::polymorphic_allocator<T> {
public:
    using std::pmr::polymorphic_allocator<T>::polymorphic_allocator;
    template <class U>
    ArenaAllocator(const ArenaAllocator<U>& other) noexcept  // NOLINT(google-explicit-constructor)
        : std::pmr::polymorphic_allocator<T>(other.resource()) {}
    ArenaAllocator select_on_container_copy_construction() const { return *this; }
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        std::pmr::polymorphic_allocator<T>::construct(p, std::forward<Args>(args)...);
    }
};
using Memory = ArenaAllocator<std::byte>;
template <class T>
using Buffer = std::vector<T, ArenaAllocator<T>>;
using Boxes = Buffer<Box>;
using Index = Buffer<std::size_t>;
// Yes-or-no flags, a byte each (plain loads and stores rather than bits).
using Flags = Buffer<std::uint8_t>;

}  // namespace quorlex::auto_::detail
