#pragma once

#include <cstddef>
#include <functional>

namespace kelto {

// Runs `body(index)` for every index in 0 … count − 1 on oneTBB's threads,
// one index a task, and returns when all have ended. A throwing oneTBB body
// would cancel the bodies not yet started, so every body runs to its end
// instead: its exception is kept, the first one stored wins, and it is
// rethrown once the loop is over. Bodies that share state guard it
// themselves.
void forEachInParallel(std::size_t count, const std::function<void(std::size_t index)>& body);

}  // namespace kelto
