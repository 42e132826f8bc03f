// The reference engine's log records. Every record goes to one target,
// carries one file and a fixed line, and is built only when the sink asks
// for it.
#pragma once

#include <cstddef>

#include "diagnostics/log.hpp"

namespace quorlex::reference::detail {

// The logger target, module path, file path and line numbers below are what
// this engine's log records carry: they are part of the module's contract
// and stay as they are wherever the engine's files live.
//
// This target's sink limit, cached so that dropped records stop here.
inline constinit log::LimitCache g_reference_limits;
inline constexpr log::Emitter kLog{"quorlexy::paper", "quorlex::core", "src/paper/quorlex/src/core.cpp",
                                   &g_reference_limits};

using log::Level;
using log::Message;

inline constexpr Message kInvalidPage{Level::Warn, 63, "Invalid page dimensions ({}, {})"};
inline constexpr Message kVerticalCutFirst{Level::Debug, 142,
                                    "[XYCut] Vertical cut at x={:.0}, splitting {} elements (multi-column)"};
inline constexpr Message kLeftRightFirst{Level::Debug, 149, "  Left: {} elements, Right: {} elements"};
inline constexpr Message kHorizontalCut{Level::Debug, 164, "[XYCut] Horizontal cut at y={:.0}, splitting {} elements"};
inline constexpr Message kTopBottom{Level::Debug, 171, "  Top: {} elements, Bottom: {} elements"};
inline constexpr Message kVerticalCut{Level::Debug, 185, "[XYCut] Vertical cut at x={:.0}, splitting {} elements"};
inline constexpr Message kLeftRight{Level::Debug, 192, "  Left: {} elements, Right: {} elements"};
inline constexpr Message kNoCut{Level::Debug, 205, "[XYCut] No cuts found, sorting {} elements by position"};
inline constexpr Message kHistogram{Level::Debug, 253, "[Histogram] Vertical: {} bins, min_gap={}, x_range={:.0}-{:.0}"};
inline constexpr Message kGapFound{Level::Debug, 264, "[Histogram] Found gap at bin {}, x={:.0}"};
inline constexpr Message kInserted{Level::Debug, 403,
                            "[INSERT] Masked element {} ({}) -> position {} (before element {})"};
inline constexpr Message kAppended{Level::Warn, 414, "No valid insertion for element {} ({}), appending"};


template <class... A>
void emit(const Message& m, const A&... args) noexcept {
    kLog.emit_if_enabled(m, args...);
}

// Regions holding more elements than this log their vertical histograms.
inline constexpr std::size_t kHistogramLogMinimum = 15;

}  // namespace quorlex::reference::detail
