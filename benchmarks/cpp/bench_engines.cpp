// Google Benchmark of the two engines alone, on pages read from a file.
//
// Usage: quorlex_bench --pages=FILE [Google Benchmark flags]
//
// The file holds pages one after another, little-endian: a name length
// (u32) and the name, the element count (u64), the page bounds (4 x f32),
// then per element the id (u64), x1, y1, x2, y2 (f32) and the label (u8).
// benchmarks/bench_speed.py writes it and reads the JSON this prints.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "engines/reference/xy_cut.hpp"
#include "engines/density/sorter.hpp"
#include "engines/records.hpp"

namespace {

// Heap use of the running benchmark, for the memory figures: every
// allocation of the process goes through the operators below, which count
// only while the meter runs (its own run, apart from the timed ones).
std::atomic<bool> g_metering{false};
std::atomic<std::int64_t> g_heap_now{0};
std::atomic<std::int64_t> g_heap_peak{0};
std::atomic<std::int64_t> g_allocations{0};

void* allocate(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    if (!g_metering.load(std::memory_order_relaxed)) return p;
    const auto now = g_heap_now.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                     static_cast<std::int64_t>(malloc_usable_size(p));
    std::int64_t peak = g_heap_peak.load();
    while (now > peak && !g_heap_peak.compare_exchange_weak(peak, now)) {
    }
    g_allocations.fetch_add(1);
    return p;
}

void release(void* p) noexcept {
    if (p == nullptr) return;
    if (g_metering.load(std::memory_order_relaxed)) g_heap_now.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
    std::free(p);
}

// Peak heap bytes above the level at the start, and the number of
// allocations, of one run of a benchmark.
class HeapMeter final : public benchmark::MemoryManager {
public:
    void Start() override {
        start_ = g_heap_now.load();
        g_heap_peak.store(start_);
        allocations_ = g_allocations.load();
        g_metering.store(true);
    }
    void Stop(Result& result) override {
        g_metering.store(false);
        result.max_bytes_used = g_heap_peak.load() - start_;
        result.num_allocs = g_allocations.load() - allocations_;
    }
    // The form that older releases of the library call.
    void Stop(Result* result) { Stop(*result); }

private:
    std::int64_t start_ = 0;
    std::int64_t allocations_ = 0;
};

struct Page {
    std::string name;
    std::vector<quorlex::Element> elements;
    quorlex::PageBounds bounds;
};

template <class T>
bool read(std::istream& in, T& value) {
    return static_cast<bool>(in.read(reinterpret_cast<char*>(&value), sizeof value));
}

bool read_page(std::istream& in, Page& page) {
    std::uint32_t name_length = 0;
    if (!read(in, name_length)) return false;
    page.name.resize(name_length);
    std::uint64_t count = 0;
    if (!in.read(page.name.data(), name_length) || !read(in, count) || !read(in, page.bounds)) return false;
    page.elements.resize(count);
    for (auto& e : page.elements) {
        std::uint8_t label = 0;
        if (!read(in, e.id) || !read(in, e.x1) || !read(in, e.y1) || !read(in, e.x2) || !read(in, e.y2) ||
            !read(in, label) || label >= quorlex::kSemanticLabelCount) {
            return false;
        }
        e.label = static_cast<quorlex::SemanticLabel>(label);
    }
    return true;
}

// The sorter's label-less records, as its entry function builds them.
std::vector<quorlex::density::SortElement> sort_records(const std::vector<quorlex::Element>& elements) {
    std::vector<quorlex::density::SortElement> out;
    out.reserve(elements.size());
    for (const auto& e : elements) out.push_back({e.id, e.x1, e.y1, e.x2, e.y2});
    return out;
}

// The engine takes its elements by value; the copy is part of each call.
void reference(benchmark::State& state, const Page* page) {
    for (auto _ : state) {
        std::vector<std::uint64_t> ids = quorlex::reference::order_page(page->elements, page->bounds, std::nullopt);
        benchmark::DoNotOptimize(ids.data());
    }
    state.counters["boxes"] = static_cast<double>(page->elements.size());
}

void density(benchmark::State& state, const Page* page) {
    const auto records = sort_records(page->elements);
    for (auto _ : state) {
        auto ordered = quorlex::density::sort_elements(records);
        benchmark::DoNotOptimize(ordered.data());
    }
    state.counters["boxes"] = static_cast<double>(page->elements.size());
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

int main(int argc, char** argv) {
    std::string path;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--pages=", 8) == 0) {
            path = argv[i] + 8;
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (path.empty()) {
        std::cerr << "usage: " << argv[0] << " --pages=FILE [benchmark flags]\n";
        return 2;
    }
    std::ifstream in(path, std::ios::binary);
    static std::vector<Page> pages;  // outlives the registered benchmarks
    Page page;
    while (read_page(in, page)) pages.push_back(std::move(page));
    if (!in.eof() || pages.empty()) {
        std::cerr << argv[0] << ": " << path << ": not a page file\n";
        return 2;
    }
    for (const Page& p : pages) {
        benchmark::RegisterBenchmark(("reference/" + p.name).c_str(), reference, &p)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("density/" + p.name).c_str(), density, &p)->Unit(benchmark::kMicrosecond);
    }
    static HeapMeter meter;
    benchmark::RegisterMemoryManager(&meter);
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
