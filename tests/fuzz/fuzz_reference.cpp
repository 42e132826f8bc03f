// libFuzzer harness of the reference engine. The bytes become a page (any
// coordinates, NaN and infinities included, swapped corners, equal ids, any
// page bounds and configuration), the engine runs under a capturing sink
// that formats every record, and the result must hold every id exactly once
// (or be empty for invalid page bounds), whatever the sink lets through.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz_input.hpp"
#include "engines/reference/xy_cut.hpp"

namespace {

using quorlex::Element;
using quorlex::PageBounds;
using quorlex::SemanticLabel;
using quorlex::XYCutConfig;
using quorlex::fuzzing::check_records;
using quorlex::fuzzing::pick_float;
using quorlex::fuzzing::pick_id;
using quorlex::fuzzing::pick_limit;
using quorlex::fuzzing::require;
using quorlex::testing::CaptureSink;

constexpr const char* kTarget = "quorlexy::paper";
constexpr const char* kFile = "src/paper/quorlex/src/core.cpp";

XYCutConfig pick_config(FuzzedDataProvider& in) {
    XYCutConfig config;
    if (in.ConsumeBool()) config.min_cut_threshold = pick_float(in);
    if (in.ConsumeBool()) config.histogram_resolution_scale = pick_float(in);
    if (in.ConsumeBool()) config.same_row_tolerance = pick_float(in);
    return config;
}

Element pick_element(FuzzedDataProvider& in) {
    Element e{};
    e.id = pick_id(in);
    e.x1 = pick_float(in);
    e.y1 = pick_float(in);
    // Mostly a box of some size from the first corner; sometimes a free
    // second corner, which may lie above or left of the first.
    if (in.ConsumeBool()) {
        e.x2 = e.x1 + static_cast<float>(in.ConsumeIntegralInRange<int>(0, 600));
        e.y2 = e.y1 + static_cast<float>(in.ConsumeIntegralInRange<int>(0, 300));
    } else {
        e.x2 = pick_float(in);
        e.y2 = pick_float(in);
    }
    e.label = static_cast<SemanticLabel>(in.ConsumeIntegralInRange<int>(0, 4));
    return e;
}

std::vector<std::uint64_t> sorted_ids(const std::vector<Element>& elements) {
    std::vector<std::uint64_t> ids;
    ids.reserve(elements.size());
    for (const Element& e : elements) ids.push_back(e.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool valid_page(PageBounds page) {
    const float width = page.x2 - page.x1;
    const float height = page.y2 - page.y1;
    return std::isfinite(width) && width > 0.0f && std::isfinite(height) && height > 0.0f;
}

// The whole pipeline on a page.
void run_order_page(FuzzedDataProvider& in) {
    const auto limit = pick_limit(in);
    std::optional<XYCutConfig> config;
    if (in.ConsumeBool()) config = pick_config(in);
    PageBounds page{};
    if (in.ConsumeBool()) {
        page = {0.0f, 0.0f, 612.0f, 792.0f};
    } else {
        page = {pick_float(in), pick_float(in), pick_float(in), pick_float(in)};
    }
    std::vector<Element> elements;
    while (in.remaining_bytes() > 0) elements.push_back(pick_element(in));
    const std::vector<std::uint64_t> expected = sorted_ids(elements);

    std::vector<std::uint64_t> order;
    {
        CaptureSink sink(limit);
        order = quorlex::reference::order_page(elements, page, config);
        check_records(sink, kTarget, kFile);
        if (!elements.empty() && !valid_page(page) && quorlex::log::passes(quorlex::log::Level::Warn, limit)) {
            require(sink.records.size() == 1 && sink.records[0].message.starts_with("Invalid page dimensions ("),
                    "an invalid page is reported by one warning");
        }
    }
    if (elements.empty() || !valid_page(page)) {
        require(order.empty(), "no order for no elements or invalid page bounds");
    } else {
        std::vector<std::uint64_t> got = order;
        std::sort(got.begin(), got.end());
        require(got == expected, "every id exactly once");
    }

    // What the sink lets through must not change the order.
    CaptureSink silent(quorlex::log::LevelFilter::Off);
    require(quorlex::reference::order_page(elements, page, config) == order, "the order depends on logging");
}

// The XY-cut alone, inside any region (the pipeline only hands it valid
// pages).
void run_xy_cut(FuzzedDataProvider& in) {
    const auto limit = pick_limit(in);
    const XYCutConfig config = pick_config(in);
    const quorlex::reference::Region region{pick_float(in), pick_float(in), pick_float(in), pick_float(in)};
    std::vector<Element> elements;
    while (in.remaining_bytes() > 0) elements.push_back(pick_element(in));
    const std::vector<std::uint64_t> expected = sorted_ids(elements);

    CaptureSink sink(limit);
    std::vector<std::uint64_t> got = quorlex::reference::xy_cut(elements, config, region);
    check_records(sink, kTarget, kFile);
    std::sort(got.begin(), got.end());
    require(got == expected, "the XY-cut returns every id exactly once");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
        run_xy_cut(in);
    } else {
        run_order_page(in);
    }
    return 0;
}
