// The optimised engines against their straightforward versions: the same
// ids in the same order and the same log records, on randomised pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture_sink.hpp"
#include "paper/quorlex/src/core.hpp"
#include "pelorin/quorlex_sorter/src/lib.hpp"
#include "random_pages.hpp"
#include "reference_paper.hpp"
#include "reference_pelorin.hpp"

namespace {

using quorlex::Element;
using quorlex::testing::CapturedRecord;
using quorlex::testing::CaptureSink;
using quorlex::testing::PageGenerator;
using quorlex::testing::RandomPage;
using quorlex::pelorin::SortElement;

// Every field of every record, one line each, for a readable diff.
std::vector<std::string> describe(const std::vector<CapturedRecord>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) {
        out.push_back(r.target + " " + std::to_string(static_cast<int>(r.level)) + " " + r.module_path + " " + r.file +
                      ":" + std::to_string(r.line) + " " + r.message);
    }
    return out;
}

template <class Run>
std::pair<std::vector<std::uint64_t>, std::vector<std::string>> capture(Run run) {
    CaptureSink sink;
    std::vector<std::uint64_t> ids = run();
    return {std::move(ids), describe(sink.records)};
}

std::vector<std::uint64_t> ids_of(const std::vector<SortElement>& elements) {
    std::vector<std::uint64_t> out;
    for (const auto& e : elements) out.push_back(e.id);
    return out;
}

std::vector<SortElement> sort_records(const std::vector<Element>& elements) {
    std::vector<SortElement> out;
    for (const auto& e : elements) out.push_back(SortElement{e.id, e.x1, e.y1, e.x2, e.y2});
    return out;
}

constexpr int kPages = 3000;

TEST(EnginesMatchReference, ReferenceEngineOnRandomPages) {
    PageGenerator pages(12);
    for (int i = 0; i < kPages; ++i) {
        const RandomPage p = pages.next();
        const bool default_config = i % 2 == 0;
        const std::optional<quorlex::XYCutConfig> config =
            default_config ? std::nullopt : std::optional<quorlex::XYCutConfig>(p.config);
        const auto got = capture([&] { return quorlex::paper::order_page(p.elements, p.page, config); });
        const auto want = capture(
            [&] { return quorlex::testing::reference_paper::order_page(p.elements, p.page, config); });
        ASSERT_EQ(got.first, want.first) << "page " << i;
        ASSERT_EQ(got.second, want.second) << "page " << i;
    }
}

TEST(EnginesMatchReference, SorterOnRandomPages) {
    PageGenerator pages(34);
    for (int i = 0; i < kPages; ++i) {
        const std::vector<SortElement> elements = sort_records(pages.next().elements);
        const auto got = capture([&] { return ids_of(quorlex::pelorin::sort_elements(elements)); });
        const auto want =
            capture([&] { return ids_of(quorlex::testing::reference_pelorin::sort_elements(elements)); });
        ASSERT_EQ(got.first, want.first) << "page " << i;
        ASSERT_EQ(got.second, want.second) << "page " << i;
    }
}

}  // namespace
