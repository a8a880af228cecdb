/*
 * Keeps one shared future per file path, marked with the file's stamp and a generation number, so
 * that the first caller of `find` measures and later ones wait on its future. A kept finding is
 * handed out again while the stamps of the files it draws still match. `refuse` swaps a ready
 * finding for one that carries a refusal, and `refusal` reads it back. The one mutex guards the
 * map and the generation counter, and `find` releases it before it measures or waits, so a slow
 * file does not hold up the others.
 */
#include "KeltoKit/Platform/SVG/SVGFindings.hpp"

#include <exception>
#include <utility>

namespace kelto {

SVGFindings& SVGFindings::shared() {
    static SVGFindings instance;
    return instance;
}

std::vector<std::optional<FileStamp>> SVGFindings::stampsOf(
    const std::vector<std::filesystem::path>& files) {
    std::vector<std::optional<FileStamp>> stamps;
    stamps.reserve(files.size());
    for (const std::filesystem::path& file : files) {
        stamps.push_back(Images::fileStamp(file));
    }
    return stamps;
}

SVGFindings::Found SVGFindings::find(const std::string& path, const FileStamp& stamp,
                                     const std::function<Found()>& measure) {
    // The generation this call has found outdated. While it is empty it equals no generation, so
    // the first round accepts an entry with the right stamp.
    std::optional<std::uint64_t> stale;
    for (;;) {
        std::shared_future<Found> known;
        std::uint64_t generation = 0;
        std::promise<Found> promise;
        {
            const std::lock_guard guard(lock_);
            const auto at = entries_.find(path);
            if (at != entries_.end() && at->second.stamp == stamp &&
                at->second.generation != stale) {
                known = at->second.found;
                generation = at->second.generation;
            } else {
                if (at == entries_.end() && entries_.size() >= mostEntries) {
                    // Callers waiting on a dropped entry hold their own copy of its future and
                    // still get the result.
                    entries_.clear();
                }
                generation = ++generations_;
                entries_.insert_or_assign(path,
                                          Entry{stamp, generation, promise.get_future().share()});
            }
        }
        if (known.valid()) {
            Found found = known.get();
            if (!found || stampsOf(found->files) == found->fileStamps) {
                return found;
            }
            // A file it draws changed since: measured again, once.
            stale = generation;
            continue;
        }
        Found found;
        try {
            found = measure();
        } catch (...) {
            // Wakes the waiting callers with the same exception first; forgetting the entry then
            // lets a later call measure again.
            promise.set_exception(std::current_exception());
            forget(path, generation);
            throw;
        }
        promise.set_value(found);
        if (!found || !found->lasting) {
            forget(path, generation);
        }
        return found;
    }
}

void SVGFindings::refuse(const std::string& path, const FileStamp& stamp,
                         const std::string& refusal) {
    const std::lock_guard guard(lock_);
    // A measurement still running is passed over, as `get` would wait for it with the lock held.
    const auto at = entries_.find(path);
    if (at == entries_.end() || at->second.stamp != stamp ||
        at->second.found.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return;
    }
    Found found = at->second.found.get();
    if (!found || !found->refusal.empty()) {
        return;
    }
    found->refusal = refusal;
    std::promise<Found> refused;
    refused.set_value(std::move(found));
    // The new generation keeps a `forget` still to come from the measuring thread from erasing the
    // refusal.
    at->second = Entry{stamp, ++generations_, refused.get_future().share()};
}

std::string SVGFindings::refusal(const std::string& path, const FileStamp& stamp) {
    const std::lock_guard guard(lock_);
    const auto at = entries_.find(path);
    if (at == entries_.end() || at->second.stamp != stamp ||
        at->second.found.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return {};
    }
    const Found& found = at->second.found.get();
    return found ? found->refusal : std::string();
}

void SVGFindings::forget(const std::string& path, std::uint64_t generation) {
    const std::lock_guard guard(lock_);
    const auto at = entries_.find(path);
    if (at != entries_.end() && at->second.generation == generation) {
        entries_.erase(at);
    }
}

}  // namespace kelto
