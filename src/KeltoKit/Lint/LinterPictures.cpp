/*
 * Turns each picture of a project for which the picture check has a finding into an error, in the
 * order the pictures are listed, under the owner recorded for that picture.
 */
#include <optional>
#include <utility>
#include <vector>

#include "KeltoKit/Lint/Linter.hpp"
#include "KeltoKit/Render/Layout/PictureCheck.hpp"
#include "KeltoKit/Render/Layout/ProjectPictures.hpp"

namespace kelto::Linter {

std::vector<Issue> refusedPictures(const Project& project, const std::filesystem::path& root) {
    std::vector<Issue> issues;
    for (ProjectPictures::Shown& shown : ProjectPictures::of(project, root)) {
        if (std::optional<PictureCheck::Finding> found = PictureCheck::finding(shown.path)) {
            // The owner is moved out of shown, so nothing may read it after this.
            issues.emplace_back(Issue::Severity::error, std::move(found->code),
                                std::move(found->message), std::move(shown.owner));
        }
    }
    return issues;
}

}  // namespace kelto::Linter
