// libFuzzer harness of the density-aware sorter. The bytes become a page of
// label-less records (any coordinates, NaN and infinities included, either
// corner first, equal ids); the sorter runs under a capturing sink that
// formats every record, and what comes back must be the input records, each
// exactly once and unchanged, whatever the sink lets through.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

#include "fuzz_input.hpp"
#include "engines/density/sorter.hpp"

namespace {

using quorlex::fuzzing::check_records;
using quorlex::fuzzing::pick_float;
using quorlex::fuzzing::pick_id;
using quorlex::fuzzing::pick_limit;
using quorlex::fuzzing::require;
using quorlex::density::SortElement;
using quorlex::testing::CaptureSink;

constexpr const char* kTarget = "quorlexy::pelorin";
constexpr const char* kFile = "src/pelorin/quorlex_sorter/src/lib.cpp";

SortElement pick_element(FuzzedDataProvider& in) {
    SortElement e{};
    e.id = pick_id(in);
    e.x1 = pick_float(in);
    e.y1 = pick_float(in);
    if (in.ConsumeBool()) {
        e.x2 = e.x1 + static_cast<float>(in.ConsumeIntegralInRange<int>(-600, 600));
        e.y2 = e.y1 + static_cast<float>(in.ConsumeIntegralInRange<int>(-300, 300));
    } else {
        e.x2 = pick_float(in);
        e.y2 = pick_float(in);
    }
    return e;
}

// A record by its exact bits, so that NaN payloads and -0 count as well.
auto bits(const SortElement& e) {
    return std::tuple{e.id, std::bit_cast<std::uint32_t>(e.x1), std::bit_cast<std::uint32_t>(e.y1),
                      std::bit_cast<std::uint32_t>(e.x2), std::bit_cast<std::uint32_t>(e.y2)};
}

void require_same_records(std::span<const SortElement> in, std::span<const SortElement> out, const char* what) {
    require(in.size() == out.size(), what);
    std::vector<decltype(bits(in[0]))> a;
    std::vector<decltype(bits(in[0]))> b;
    for (const auto& e : in) a.push_back(bits(e));
    for (const auto& e : out) b.push_back(bits(e));
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    require(a == b, what);
}

bool same_order(std::span<const SortElement> a, std::span<const SortElement> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const SortElement& x, const SortElement& y) { return bits(x) == bits(y); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto limit = pick_limit(in);
    const int mode = in.ConsumeIntegralInRange<int>(0, 3);
    std::vector<SortElement> elements;
    std::vector<bool> cross;
    while (in.remaining_bytes() > 0) {
        elements.push_back(pick_element(in));
        cross.push_back(in.ConsumeBool());
    }

    if (mode == 0) {
        // The pipeline after the cross-layout test, with any set of
        // positions taken as cross-layout.
        std::vector<std::size_t> positions;
        for (std::size_t i = 0; i < cross.size(); ++i) {
            if (cross[i]) positions.push_back(i);
        }
        CaptureSink sink(limit);
        const auto out = quorlex::density::detail::sort_partitioned(elements, positions);
        check_records(sink, kTarget, kFile);
        require_same_records(elements, out, "sort_partitioned returns every record once");
        return 0;
    }
    if (mode == 1) {
        // Segmentation alone, with either tie-break.
        CaptureSink sink(limit);
        const bool prefer_horizontal_first = in.ConsumeBool();
        const auto out = quorlex::density::segment(elements, prefer_horizontal_first);
        check_records(sink, kTarget, kFile);
        require_same_records(elements, out, "segment returns every record once");
        return 0;
    }

    std::vector<SortElement> out;
    {
        CaptureSink sink(limit);
        out = quorlex::density::sort_elements(elements);
        check_records(sink, kTarget, kFile);
        if (elements.size() < 2) require(sink.records.empty(), "fewer than two records log nothing");
    }
    require_same_records(elements, out, "sort_elements returns every record once");
    if (elements.size() < 2) require(same_order(elements, out), "fewer than two records come back unchanged");

    CaptureSink silent(quorlex::log::LevelFilter::Off);
    require(same_order(quorlex::density::sort_elements(elements), out), "the order depends on logging");
    return 0;
}
