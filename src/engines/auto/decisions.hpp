// What the automatic ordering decides on a page, written at DEBUG to the
// logger `quorlex.auto`: the kind of page found, the lines split in two,
// the lines run across a gutter, the margin and notes set aside, the skew, the side notes, the
// parts and bands, and how each band is read. Each record names this file and the line of its template.
#pragma once

#include <cstdint>

#include "diagnostics/log.hpp"

namespace quorlex::auto_::decisions {

inline constinit log::LimitCache g_limits;
inline constexpr log::Emitter kEmitter{"quorlex::auto", "quorlex::auto", "src/engines/auto/decisions.hpp",
                                       &g_limits};

// Whether the records are wanted at all: asked once where a record would
// take work to make.
inline bool wanted() noexcept {
    return log::passes(log::Level::Debug, log::max_level()) && !kEmitter.drops(log::Level::Debug);
}

inline constexpr log::Message kLines{log::Level::Debug, __LINE__,
                                     "page of lines: {} of {} boxes chained into {} blocks"};
inline constexpr log::Message kRegions{log::Level::Debug, __LINE__, "page of {} regions (too few lines of text to chain)"};
inline constexpr log::Message kUnplaced{log::Level::Debug, __LINE__,
                                        "{} boxes with a coordinate that is not finite are read last"};
inline constexpr log::Message kMargin{log::Level::Debug, __LINE__, "margin strip of {} boxes read last"};
inline constexpr log::Message kNotes{log::Level::Debug, __LINE__,
                                     "{} notes beside the main text read right after it"};
inline constexpr log::Message kSkew{log::Level::Debug, __LINE__, "skew {:.4} turned upright"};
inline constexpr log::Message kSideNotes{log::Level::Debug, __LINE__,
                                         "{} side notes read right after the box beside them"};
inline constexpr log::Message kParts{log::Level::Debug, __LINE__, "{} parts of {} boxes, read left to right"};
inline constexpr log::Message kBand{log::Level::Debug, __LINE__,
                                    "part {}, band {}: {} boxes from y {} to {}, read {}"};
inline constexpr log::Message kSeparators{log::Level::Debug, __LINE__, "{} separators read after the rest"};
inline constexpr log::Message kGutterLines{log::Level::Debug, __LINE__,
                                           "{} lines run across a gutter read in the column where they start"};
inline constexpr log::Message kSplitLines{log::Level::Debug, __LINE__,
                                          "{} lines split in two half-height lines read whole"};

}  // namespace quorlex::auto_::decisions
