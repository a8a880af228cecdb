/*
 * Turns each schema finding into one issue through the finding's own `issue`, passing the same
 * optional slide to every one.
 */
#include "KeltoMCP/Kit/SchemaIssues.hpp"

namespace kelto::mcp {

std::vector<Issue> schemaIssues(const std::vector<SchemaCheck::Finding>& findings,
                                const std::optional<std::string>& slide) {
    std::vector<Issue> issues;
    issues.reserve(findings.size());
    for (const SchemaCheck::Finding& finding : findings) {
        issues.push_back(finding.issue(slide));
    }
    return issues;
}

}  // namespace kelto::mcp
