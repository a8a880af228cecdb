#pragma once

#include <filesystem>

namespace kelto {

// A file being made under a name of its own beside its destination. It takes
// the destination's name only once it is complete and checked, and is
// removed when it never gets there, so a failed write neither passes for a
// new file nor costs the user an older one of the same name.
class PendingFile {
public:
    explicit PendingFile(std::filesystem::path path) : path_(std::move(path)) {}
    // Removes the file unless it was committed; a failure to remove it must
    // not hide the outcome of what made it, so it is ignored.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Renames the file over `destination` in one step. A failure throws
    // std::system_error naming the destination, and the file is still
    // removed when this object goes.
    void commit(const std::filesystem::path& destination);

private:
    std::filesystem::path path_;
    bool committed_ = false;
};

}  // namespace kelto
