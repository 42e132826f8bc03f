// The record that each entry function writes before it runs an engine. The
// package's array module writes the same records, so a page logs the same
// whichever module orders it.
#pragma once

#include "diagnostics/log.hpp"

namespace quorlex::entry_log {

// The logger target, file path and line numbers of these records are part
// of the module's contract and stay as they are wherever the files live.
//
// The target's sink limit, cached so that dropped records stop here; each
// module that includes this has its own copy, as it has its own sink.
inline constinit log::LimitCache g_limits;
inline constexpr log::Emitter kEmitter{"quorlexy", "quorlex_core", "src/lib.cpp", &g_limits};

inline constexpr log::Message kComputeOrder{log::Level::Debug, 219, "compute_order (paper): {} elements"};
inline constexpr log::Message kComputeOrderPaper{log::Level::Debug, 231, "compute_order_paper: {} elements"};
inline constexpr log::Message kComputeOrderPelorin{log::Level::Debug, 242, "compute_order_pelorin: {} elements"};

}  // namespace quorlex::entry_log
