// Scoped claims on the access counter of a module object, raising the
// module's RuntimeErrors when the claim cannot be taken.
#pragma once

#include "binding/compat.hpp"

#include "core_module/access_counter.hpp"
#include "diagnostics/failure.hpp"

namespace quorlex::core_module {

inline constexpr const char* kAlreadyMutablyBorrowed = "Already mutably borrowed";
inline constexpr const char* kAlreadyBorrowed = "Already borrowed";

// A shared claim for one read. When the object is claimed exclusively,
// `held()` is false and RuntimeError "Already mutably borrowed" is set.
class SharedClaim {
public:
    explicit SharedClaim(AccessCounter& counter) noexcept : counter_(counter), held_(counter.try_share()) {
        if (!held_) diag::raise_new(PyExc_RuntimeError, kAlreadyMutablyBorrowed);
    }
    ~SharedClaim() {
        if (held_) counter_.release_shared();
    }
    SharedClaim(const SharedClaim&) = delete;
    SharedClaim& operator=(const SharedClaim&) = delete;

    bool held() const noexcept { return held_; }

private:
    AccessCounter& counter_;
    bool held_;
};

// An exclusive claim for one write. When any claim is held, `held()` is
// false and RuntimeError "Already borrowed" is set.
class ExclusiveClaim {
public:
    explicit ExclusiveClaim(AccessCounter& counter) noexcept : counter_(counter), held_(counter.try_exclusive()) {
        if (!held_) diag::raise_new(PyExc_RuntimeError, kAlreadyBorrowed);
    }
    ~ExclusiveClaim() {
        if (held_) counter_.release_exclusive();
    }
    ExclusiveClaim(const ExclusiveClaim&) = delete;
    ExclusiveClaim& operator=(const ExclusiveClaim&) = delete;

    bool held() const noexcept { return held_; }

private:
    AccessCounter& counter_;
    bool held_;
};

}  // namespace quorlex::core_module
