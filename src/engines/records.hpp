// The plain records shared by the module surface and the engines.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorlex {

// The role of a layout box; stored in one byte.
enum class SemanticLabel : std::uint8_t {
    CrossLayout = 0,
    HorizontalTitle = 1,
    VerticalTitle = 2,
    Vision = 3,
    Regular = 4,
};

inline constexpr int kSemanticLabelCount = 5;

// The bare variant name, as log messages print a label.
constexpr std::string_view label_name(SemanticLabel label) noexcept {
    switch (label) {
        case SemanticLabel::CrossLayout: return "CrossLayout";
        case SemanticLabel::HorizontalTitle: return "HorizontalTitle";
        case SemanticLabel::VerticalTitle: return "VerticalTitle";
        case SemanticLabel::Vision: return "Vision";
        case SemanticLabel::Regular: return "Regular";
    }
    return "Regular";
}

// One box of a page: caller-chosen id, two corners, role. Nothing is
// validated: corners may be swapped, NaN or infinite; ids may repeat.
struct Element {
    std::uint64_t id;
    float x1;
    float y1;
    float x2;
    float y2;
    SemanticLabel label;
};

// Tuning values of the reference engine. No value is validated.
struct XYCutConfig {
    float min_cut_threshold = 15.0f;
    float histogram_resolution_scale = 0.5f;
    float same_row_tolerance = 10.0f;
};

// The page box in the coordinates of the elements.
struct PageBounds {
    float x1;
    float y1;
    float x2;
    float y2;
};

}  // namespace quorlex
