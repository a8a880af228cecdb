#include "KeltoKit/Platform/Process/ParallelLoop.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <exception>
#include <mutex>

namespace kelto {

void forEachInParallel(std::size_t count, const std::function<void(std::size_t index)>& body) {
    std::mutex lock;
    std::exception_ptr firstError;  // guarded by lock
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, count, 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t index = range.begin(); index != range.end(); ++index) {
                try {
                    body(index);
                } catch (...) {
                    const std::lock_guard guard(lock);
                    if (!firstError) {
                        firstError = std::current_exception();
                    }
                }
            }
        },
        tbb::simple_partitioner());
    if (firstError) {
        std::rethrow_exception(firstError);
    }
}

}  // namespace kelto
