#pragma once

#include <string>
#include <vector>

namespace kelto::app {

// What one batch of the watcher's reports asks the model to do, each at most
// once however many paths ask for it.
struct PackageChanges {
    bool project = false;   // project.json: reload it
    bool activity = false;  // .activity.jsonl: read what the agent appended
    bool fonts = false;     // under fonts/: list the families again
    bool files = false;     // any other file: make the pictures again

    // Sorts absolute paths reported under `root` (links resolved, no
    // trailing slash). renders/ and exports/ (written by renders and
    // exports), hidden files and whatever lies in hidden folders, the root
    // itself and paths outside it ask for nothing.
    static PackageChanges of(const std::vector<std::string>& paths, const std::string& root);

    bool operator==(const PackageChanges&) const = default;
};

}  // namespace kelto::app
