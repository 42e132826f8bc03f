// Sorting positions by a key, ties in input order: a radix sort over the
// bits of double keys for longer lists, a keyed sort otherwise.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "engines/auto/arena.hpp"

namespace quorlex::auto_::detail {

// The bits of a finite value as an integer in the same order: equal
// values give equal integers. Unlike the engines' total_order_key
// (engines/float_order.hpp), -0 is folded into +0 on purpose: keys here
// are coordinates compared with <, where the two zeros are one position
// and must tie, so that the radix sort keeps them in input order exactly
// as a comparison sort does.
inline std::uint64_t ordered_bits(double v) {
    const auto u = std::bit_cast<std::uint64_t>(v + 0.0);  // -0 + 0 is +0
    constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
    return (u & kSign) != 0 ? ~u : u | kSign;
}

// Working memory of sort_into, kept from one sort to the next.
struct SortBuffers {
    explicit SortBuffers(Memory mem) : keys(mem), keys_out(mem), o_out(mem), count(mem) {}
    Buffer<std::uint64_t> keys, keys_out;
    Index o_out;
    Buffer<std::uint32_t> count;
};

// Below this many keys, a keyed sort on the stack beats the radix sort.
inline constexpr std::size_t kRadixFrom = 40;

// Positions 0 .. n - 1 sorted by the double `key` into `o`, ties in input
// order, by a stable radix sort a digit at a time, lowest first, over the
// stretch of bits in which the keys differ (the low bits of values from
// 32-bit floats are zero, the high ones often shared): no comparisons
// whose outcome the processor must guess. Digits are narrower for fewer
// keys, where clearing and summing the counts would cost more than the
// keys themselves.
template <class Key>
void radix_sort_into(std::size_t n, Key key, Index& o, SortBuffers& buf) {
    Buffer<std::uint64_t>& keys = buf.keys;
    Buffer<std::uint64_t>& keys_out = buf.keys_out;
    Index& o_out = buf.o_out;
    keys.resize(n);
    keys_out.resize(n);
    o.resize(n);
    o_out.resize(n);
    std::uint64_t any = 0, all = ~std::uint64_t{0};
    for (std::size_t i = 0; i < n; ++i) {
        keys[i] = ordered_bits(key(i));
        o[i] = i;
        any |= keys[i];
        all &= keys[i];
    }
    const std::uint64_t differ = any ^ all;
    if (differ == 0) return;
    const int low = std::countr_zero(differ);
    const int span = 64 - std::countl_zero(differ) - low;
    // digit width of the fewest operations: a pass costs about four per
    // count and ten per key
    int digit = 8;
    double best = kInf;
    for (int d = 4; d <= 11; ++d) {
        const double cost = static_cast<double>((span + d - 1) / d) *
                            (4.0 * static_cast<double>(std::size_t{1} << d) + 10.0 * static_cast<double>(n));
        if (cost < best) {
            best = cost;
            digit = d;
        }
    }
    const std::uint64_t mask = (std::uint64_t{1} << digit) - 1;
    Buffer<std::uint32_t>& count = buf.count;
    count.resize(std::size_t{1} << digit);
    for (int shift = low; shift < low + span; shift += digit) {
        std::fill(count.begin(), count.end(), 0);
        for (std::uint64_t k : keys) ++count[(k >> shift) & mask];
        std::uint32_t at = 0;
        for (std::uint32_t& c : count) at += std::exchange(c, at);
        for (std::size_t p = 0; p < n; ++p) {
            const std::uint32_t to = count[(keys[p] >> shift) & mask]++;
            keys_out[to] = keys[p];
            o_out[to] = o[p];
        }
        keys.swap(keys_out);
        o.swap(o_out);
    }
}

// Positions sorted by `key`, ties in input order, into `o`.
template <class Key>
void sort_into(std::size_t n, Key key, Index& o, SortBuffers& buf) {
    using K = decltype(key(std::size_t{0}));
    if constexpr (std::is_same_v<K, double>) {
        if (n >= kRadixFrom) {
            radix_sort_into(n, key, o, buf);
            return;
        }
    }
    // each key computed once, and the position breaking ties: the same
    // order as a stable sort, at the price of an unstable one
    // (the keys of a few boxes, the usual band, on the stack)
    auto sort_keyed = [&](std::pair<K, std::size_t>* keyed) {
        for (std::size_t i = 0; i < n; ++i) keyed[i] = {key(i), i};
        std::sort(keyed, keyed + n);
        o.resize(n);
        for (std::size_t p = 0; p < n; ++p) o[p] = keyed[p].second;
    };
    if (n < kRadixFrom) {
        std::array<std::pair<K, std::size_t>, kRadixFrom> keyed;
        sort_keyed(keyed.data());
        return;
    }
    Buffer<std::pair<K, std::size_t>> keyed(n, o.get_allocator());
    sort_keyed(keyed.data());
}

// Positions sorted by `key`, ties in input order.
template <class Key>
Index sorted_by(std::size_t n, Key key, Memory mem) {
    Index o(mem);
    SortBuffers buf(mem);
    sort_into(n, key, o, buf);
    return o;
}

}  // namespace quorlex::auto_::detail
