/*
 * Keeps the arguments that turn out to be existing folders, joining each to the working folder and
 * tidying it as text before the disk is asked.
 */
#include "KeltoApp/Shell/LaunchFolders.hpp"

#include <system_error>

namespace kelto::app {

std::vector<std::filesystem::path> launchFolders(const std::vector<std::string>& arguments,
                                                 const std::filesystem::path& workingFolder) {
    std::vector<std::filesystem::path> folders;
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument.empty() || argument.front() == '-') {
            continue;
        }
        // An absolute argument replaces the working folder in the join; "./a/../Sample.kelto"
        // under "/work" becomes "/work/Sample.kelto".
        std::filesystem::path folder = (workingFolder / argument).lexically_normal();
        if (folder.has_parent_path() && folder.filename().empty()) {
            folder = folder.parent_path();  // "Sample.kelto/" as typed with completion
        }
        // With an error code, a missing path counts as no folder instead of throwing.
        std::error_code error;
        if (std::filesystem::is_directory(folder, error)) {
            folders.push_back(folder);
        }
    }
    return folders;
}

}  // namespace kelto::app
