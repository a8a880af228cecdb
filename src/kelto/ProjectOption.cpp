#include "kelto/ProjectOption.hpp"

#include "KeltoKit/Platform/Files/FileSystem.hpp"

namespace kelto::cli {

void ProjectOption::addTo(CLI::App& command) {
    command.add_option("-p,--project", project, "Path to the .kelto package.")
        ->type_name("<project>")
        ->capture_default_str();
}

std::filesystem::path ProjectOption::root() const {
    // An empty path names the current folder, as "." does.
    return FileSystem::standardized(project.empty() ? "." : project);
}

}  // namespace kelto::cli
