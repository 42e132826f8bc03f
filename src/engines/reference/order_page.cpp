// The reference engine's whole page: titles, figures and boxes spanning
// others masked, the rest ordered by the XY-cut, and each masked element
// put back before the ordered element of least insertion cost.
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "engines/reference/elements_by_id.hpp"
#include "engines/reference/log_records.hpp"
#include "engines/reference/masking.hpp"
#include "engines/reference/rank_groups.hpp"
#include "engines/reference/reinsertion.hpp"
#include "engines/reference/xy_cut.hpp"

namespace quorlex::reference {

std::vector<std::uint64_t> order_page(std::vector<Element> elements, PageBounds page,
                                      std::optional<XYCutConfig> config) {
    using namespace detail;
    if (elements.empty()) return {};
    const float page_width = page.x2 - page.x1;
    const float page_height = page.y2 - page.y1;
    if (!(std::isfinite(page_width) && page_width > 0.0f && std::isfinite(page_height) && page_height > 0.0f)) {
        emit(kInvalidPage, page_width, page_height);
        return {};
    }
    const XYCutConfig cfg = config.value_or(XYCutConfig{});

    const MaskedSplit split = mask_elements(elements);
    std::vector<std::uint64_t> order = xy_cut(split.regular, cfg, Region{page.x1, page.y1, page.x2, page.y2});
    const RankGroups groups = group_by_rank(split.masked, cfg.same_row_tolerance);
    const ElementsById by_id(split.regular, split.masked);
    return reinsert(std::move(order), groups, by_id, elements);
}

}  // namespace quorlex::reference
