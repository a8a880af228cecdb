#pragma once

#include <future>
#include <optional>
#include <thread>

#include "KeltoKit/Model/Project.hpp"

#include "KeltoApp/DocumentSupport/FixturePackage.hpp"

namespace kelto::testing {

// Another program holding the package's lock on its own thread until told to
// let go, doing its write (if any) just before it does.
class LockHolder {
public:
    LockHolder(const FixturePackage& package, std::optional<Project> write = std::nullopt) {
        std::promise<void> holding;
        std::future<void> held = holding.get_future();
        thread_ = std::thread([&package, write, holding = std::move(holding), this]() mutable {
            const FileProjectStore store = package.store();
            store.withLock([&] {
                holding.set_value();
                release_.get_future().wait();
                if (write) {
                    store.save(*write);
                }
            });
        });
        held.wait();
    }
    ~LockHolder() { release(); }

    void release() {
        if (thread_.joinable()) {
            release_.set_value();
            thread_.join();
        }
    }

private:
    std::promise<void> release_;
    std::thread thread_;
};

}  // namespace kelto::testing
