#include "array_module/page_union.hpp"

#include <cmath>
#include <limits>

namespace quorlex::array_module {
namespace {

constexpr float kHalfRange = 1.7e38f;  // twice this still fits in a float

// Running interval of the finite values seen.
struct Extent {
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();

    void add(float v) noexcept {
        if (!std::isfinite(v)) return;
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }

    // The interval, made a valid, non-empty page side.
    void settle() noexcept {
        if (lo > hi) {  // no finite value
            lo = 0.0f;
            hi = 1.0f;
            return;
        }
        if (!std::isfinite(hi - lo)) {
            lo = std::fmax(lo, -kHalfRange);
            hi = std::fmin(hi, kHalfRange);
        }
        if (!(hi - lo > 0.0f)) {
            hi = lo + 1.0f;
            if (!(hi > lo)) hi = std::nextafter(lo, std::numeric_limits<float>::infinity());
            // Above the largest float there is no room: widen downward.
            if (!std::isfinite(hi)) {
                hi = lo;
                lo = std::nextafter(hi, -std::numeric_limits<float>::infinity());
            }
        }
    }
};

}  // namespace

PageBounds page_union(std::span<const Element> elements) noexcept {
    Extent x;
    Extent y;
    for (const Element& e : elements) {
        x.add(e.x1);
        x.add(e.x2);
        y.add(e.y1);
        y.add(e.y2);
    }
    x.settle();
    y.settle();
    return {x.lo, y.lo, x.hi, y.hi};
}

}  // namespace quorlex::array_module
