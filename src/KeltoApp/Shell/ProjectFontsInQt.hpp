#pragma once

#include <QStringList>
#include <filesystem>
#include <map>
#include <string>

#include "KeltoKit/Platform/Codecs/Images.hpp"

namespace kelto::app {

// The font files of a package's fonts/ folder made known to Qt for as long
// as the package's window is open, so that the inline text editor shows
// the faces the render uses; the engine registers the same files with
// fontconfig on its own. A file Qt cannot load (WOFF2, for one) is skipped
// and tried again only when it changes: the editor then shows a fallback
// face, the render is unaffected.
class ProjectFontsInQt final {
public:
    explicit ProjectFontsInQt(std::filesystem::path root);
    ~ProjectFontsInQt();
    ProjectFontsInQt(const ProjectFontsInQt&) = delete;
    ProjectFontsInQt& operator=(const ProjectFontsInQt&) = delete;

    // Adds new and changed files and removes those that left the folder.
    // Never fails: a missing folder registers nothing.
    void refresh();

    // The families Qt found in the package's files, sorted, each once.
    QStringList families() const;

private:
    struct Registration {
        FileStamp stamp;
        int id = -1;  // Qt's id; -1 for a file Qt could not load
    };
    void remove(const Registration& registration);

    std::filesystem::path root_;
    std::map<std::string, Registration> registered_;
};

}  // namespace kelto::app
