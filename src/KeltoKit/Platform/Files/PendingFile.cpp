/*
 * Settles a temporary file's fate by one flag, which commit sets and the destructor reads.
 */
#include "KeltoKit/Platform/Files/PendingFile.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace kelto {

PendingFile::~PendingFile() {
    if (!committed_) {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
}

void PendingFile::commit(const std::filesystem::path& destination) {
    if (std::rename(path_.c_str(), destination.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(), destination.string());
    }
    // Set only after the rename succeeds, so a failed commit still leaves the file to the
    // destructor.
    committed_ = true;
}

}  // namespace kelto
