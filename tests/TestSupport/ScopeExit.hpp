#pragma once

#include <utility>

namespace kelto::testing {

// Runs `undo` as the scope ends, whichever way it ends: a test that changes
// something of the whole process (a signal's action, the umask, the
// application's palette) puts it back even when an assertion fails or an
// exception leaves the test, so that the tests after it run as they would
// alone.
template <typename Undo>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Undo undo) : undo_(std::move(undo)) {}
    ~ScopeExit() { undo_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Undo undo_;
};

}  // namespace kelto::testing
