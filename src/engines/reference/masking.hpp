// Masking: the elements the XY-cut leaves out, to be re-inserted after it.
#pragma once

#include <span>
#include <vector>

#include "engines/records.hpp"

namespace quorlex::reference::detail {

// The page's elements split in two, each side in input order.
struct MaskedSplit {
    std::vector<Element> regular;  // ordered by the XY-cut
    std::vector<Element> masked;   // re-inserted into its order afterwards
};

// Takes out titles, figures and wide boxes lying across two or more others.
MaskedSplit mask_elements(std::span<const Element> elements);

}  // namespace quorlex::reference::detail
