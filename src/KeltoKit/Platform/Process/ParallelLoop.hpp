#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace kelto {

// Runs `body(index)` for every index in 0 … count − 1 on oneTBB's threads,
// one index a task, and returns when all have ended. A throwing oneTBB body
// would cancel the bodies not yet started, so every body runs to its end
// instead: its exception is kept, the first one stored wins, and it is
// rethrown once the loop is over. Bodies that share state guard it
// themselves. The heap keeps freed memory for reuse while a WorkBurst is
// open around the loop (WorkBurst.hpp).
void forEachInParallel(std::size_t count, const std::function<void(std::size_t index)>& body);

// As forEachInParallel, for indices that come in groups whose bodies share
// work, such as the layers an export's jobs paint: the groups are runs of
// consecutive indices, `groupSizes[g]` long, together covering 0 … the sum
// of the sizes − 1. A thread takes a whole group nobody has begun and runs
// its indices in order, so that what one body makes is at hand, on that
// thread, for the next, while the other threads work on groups of their
// own instead of waiting for it. Once every group is begun, a thread with
// nothing left helps the group with the most indices not yet started. Within
// a group, indices always start in increasing order.
void forEachInGroups(const std::vector<std::size_t>& groupSizes,
                     const std::function<void(std::size_t index)>& body);

}  // namespace kelto
