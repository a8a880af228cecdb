#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace kelto::app {

// What the user is asked when a folder holds several packages.
struct PackageQuestion {
    std::string title;            // "<folder> has 3 Kelto projects"
    std::string informativeText;  // "Which one do you want to open?"
    std::vector<std::string> choices;
};

// The modal dialog that asks it: the question, a drop-down list of the
// choices (the first selected) and the buttons "Open" (the default) and
// "Cancel". Gives the index chosen, or none when cancelled.
class PackagePicker {
public:
    static std::optional<std::size_t> ask(const PackageQuestion& question,
                                          QWidget* parent = nullptr);
};

}  // namespace kelto::app
