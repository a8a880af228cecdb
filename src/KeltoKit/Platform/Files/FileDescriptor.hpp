#pragma once

#include <unistd.h>

#include <utility>

namespace kelto {

// Owns one open file descriptor and closes it at the end of its life.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~FileDescriptor() { reset(); }

    FileDescriptor(FileDescriptor&& other) noexcept
        : descriptor_(std::exchange(other.descriptor_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            descriptor_ = std::exchange(other.descriptor_, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return descriptor_; }
    bool isOpen() const { return descriptor_ >= 0; }

    // Closes now and reports the result of close(2): a write that failed late
    // (on NFS, say) shows up only here.
    int close() { return ::close(std::exchange(descriptor_, -1)); }

    // Gives up ownership: the caller, or whatever it hands the descriptor
    // to, closes it.
    [[nodiscard]] int release() { return std::exchange(descriptor_, -1); }

    void reset() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
            descriptor_ = -1;
        }
    }

private:
    int descriptor_ = -1;
};

}  // namespace kelto
