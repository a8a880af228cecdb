#include "kelto/LintCommand.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "KeltoKit/Lint/Linter.hpp"
#include "KeltoKit/Lint/SchemaCheck.hpp"

#include "kelto/CommandLine.hpp"
#include "kelto/CommandOutput.hpp"
#include "kelto/ProjectOption.hpp"

namespace kelto::cli {
namespace {

struct LintCommand {
    ProjectOption projectOption;

    void run() const;
};

void LintCommand::run() const {
    const FileProjectStore store = projectOption.store();
    // The raw file is read on its own, before the load, so that a key the
    // decoder skips is still reported. No lock: lint never writes.
    std::vector<Issue> issues;
    for (const SchemaCheck::Finding& finding :
         SchemaCheck::projectFile(projectOption.root() / "project.json")) {
        issues.push_back(finding.issue());
    }
    const Project project = store.load();
    for (Issue& issue : Linter::lint(project)) {
        issues.push_back(std::move(issue));
    }
    // A drawing refused from drawing would fail the export that shows it:
    // said here, before one is tried.
    for (Issue& issue : Linter::refusedPictures(project, store.root())) {
        issues.push_back(std::move(issue));
    }
    if (issues.empty()) {
        printResult("No issues.");
        return;
    }
    for (const Issue& issue : issues) {
        printResult(issue.description());
    }
    if (std::ranges::any_of(
            issues, [](const Issue& issue) { return issue.severity == Issue::Severity::error; })) {
        throw ExitCodeError(1);
    }
}

}  // namespace

void addLintCommand(CLI::App& root) {
    auto command = std::make_shared<LintCommand>();
    CLI::App& lint = addCommand(root, "lint", "Check the project against store rules.");
    command->projectOption.addTo(lint);
    lint.callback([command] { command->run(); });
}

}  // namespace kelto::cli
