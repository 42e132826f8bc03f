// libFuzzer harness of the ordering behind engine="auto". The bytes become
// boxes (any coordinates, NaN, infinities and huge values included, either
// corner first), page edges and tuning values, and the boxes' bits their
// roles; every index must come back exactly once.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "fuzz_input.hpp"
#include "engines/auto/order.hpp"

namespace {

using quorlex::auto_::Box;
using quorlex::auto_::Role;
using quorlex::auto_::Settings;
using quorlex::fuzzing::pick_float;
using quorlex::fuzzing::require;

constexpr double kSpecialDoubles[] = {
    1e300, -1e300, 1e308, std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(), 1e-300,
};

// A coordinate: mostly what a 32-bit page has, sometimes far beyond it.
double pick_double(FuzzedDataProvider& in) {
    if (in.ConsumeIntegralInRange<int>(0, 9) == 0) {
        return kSpecialDoubles[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kSpecialDoubles) - 1)];
    }
    return static_cast<double>(pick_float(in));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Settings settings;
    // (the fields first fuzzed come first, so that kept inputs still pick
    // the same values)
    double* const fields[] = {
        &settings.column_overlap,   &settings.band_gap,         &settings.row_share,       &settings.line_share,
        &settings.note_ratio,       &settings.fold_gap,         &settings.head_height,     &settings.head_zone,
        &settings.min_skew,         &settings.max_skew,         &settings.block_share,     &settings.line_aspect,
        &settings.line_width_share, &settings.line_gap,         &settings.line_inside,     &settings.line_height_diff,
        &settings.skew_width_share, &settings.skew_below,       &settings.skew_row_height, &settings.skew_row_heights,
        &settings.note_slack,       &settings.row_window,       &settings.row_edge_tolerance, &settings.row_break,
        &settings.same_box_area,   &settings.cell_height,     &settings.margin_width,
        &settings.margin_gap,       &settings.note_share,       &settings.last_line_start,
        &settings.gutter_line_taller, &settings.rule_length, &settings.group_gap,
        &settings.skew_straight, &settings.strip_line_aspect, &settings.strip_line_height,
        &settings.column_height, &settings.rule_join, &settings.paragraph_break, &settings.piece_gap,
        &settings.piece_span_end, &settings.dash_share, &settings.text_overlap, &settings.low_start,
        &settings.low_gap, &settings.low_beside, &settings.row_face_height, &settings.row_face_width,
        &settings.large_line_height, &settings.grid_rules, &settings.grid_meet, &settings.split_height,
        &settings.half_height_diff, &settings.row_piece_share, &settings.row_piece_width, &settings.row_piece_gap,
        &settings.step_out, &settings.term_rows, &settings.term_width, &settings.term_stack_gap, &settings.cell_pitch,
        &settings.off_line_share, &settings.hanging_indent};
    for (double* field : fields) {
        if (in.ConsumeIntegralInRange<int>(0, 7) == 0) *field = pick_double(in);
    }
    double page_y1 = 0.0;
    double page_y2 = 792.0;
    if (in.ConsumeBool()) {
        page_y1 = pick_double(in);
        page_y2 = pick_double(in);
    }
    std::vector<Box> boxes;
    while (in.remaining_bytes() > 0) {
        Box b{};
        b.x1 = pick_double(in);
        b.y1 = pick_double(in);
        if (in.ConsumeBool()) {
            b.x2 = b.x1 + in.ConsumeIntegralInRange<int>(0, 600);
            b.y2 = b.y1 + in.ConsumeIntegralInRange<int>(0, 300);
        } else {
            b.x2 = pick_double(in);
            b.y2 = pick_double(in);
        }
        boxes.push_back(b);
    }

    std::vector<std::size_t> got = quorlex::auto_::order_page(boxes, page_y1, page_y2, settings);
    std::sort(got.begin(), got.end());
    std::vector<std::size_t> expected(boxes.size());
    std::iota(expected.begin(), expected.end(), std::size_t{0});
    require(got == expected, "every index exactly once");
    // with roles drawn from the boxes' own bits (headings, page headers,
    // separators, keys and values among them): every index once still
    std::vector<Role> roles;
    for (const Box& x : boxes) {
        const auto bits = std::bit_cast<std::uint64_t>(x.x1) ^ (std::bit_cast<std::uint64_t>(x.y2) >> 7);
        roles.push_back(static_cast<Role>(bits % (static_cast<std::uint64_t>(quorlex::auto_::kLastRole) + 1)));
    }
    const std::vector<std::size_t> read_with_roles = quorlex::auto_::order_page(boxes, roles, page_y1, page_y2, settings);
    std::vector<std::size_t> with_roles = read_with_roles;
    std::sort(with_roles.begin(), with_roles.end());
    require(with_roles == expected, "every index exactly once, with roles");
    // the blocks (short last lines joined) cut that very order into runs
    const quorlex::auto_::OrderedBlocks read = quorlex::auto_::order_page_blocks(
        boxes, roles, page_y1, page_y2, quorlex::auto_::Writing::horizontal, settings);
    require(read.order == read_with_roles, "the blocks' order is order_page's");
    require(!read.starts.empty() && read.starts.front() == 0 && read.starts.back() == boxes.size(),
            "the blocks cover the order");
    for (std::size_t k = 0; k + 1 < read.starts.size(); ++k)
        require(read.starts[k] < read.starts[k + 1], "no block is empty");
    return 0;
}
