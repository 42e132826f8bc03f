// The log sink that forwards the module's records to Python `logging`.
#pragma once

#include "binding/compat.hpp"

namespace quorlex::diag {

// Imports `logging`, installs the bridge as the process-wide sink with the
// maximum level Debug, and keeps its cache handle for `reset_log_cache`.
// A second call in the same process finds the bridge installed and leaves
// it as it is. Returns 0, or -1 with an exception set.
int install_logging_bridge() noexcept;

// Empties the bridge's cache of loggers and levels.
void reset_log_cache() noexcept;

}  // namespace quorlex::diag
