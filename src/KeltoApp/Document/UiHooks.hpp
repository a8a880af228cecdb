#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelto::app {

// A file or folder the user is asked to choose.
struct FileRequest {
    std::string title;
    bool chooseFolders = false;
    std::vector<std::string> extensions;  // lower case, without the dot; empty: any file
    std::optional<std::filesystem::path> startFolder;
};

// A question with buttons; the first button is the default one.
struct Question {
    std::string title;
    std::string informativeText;
    std::vector<std::string> buttons;
};

// The few moments where the document model needs the user: dialogs in the
// editor, canned answers in tests.
class UiHooks {
public:
    virtual ~UiHooks() = default;

    virtual std::optional<std::filesystem::path> chooseFile(const FileRequest& request) = 0;

    // The index of the button chosen in `question.buttons`.
    virtual std::size_t ask(const Question& question) = 0;

    virtual void alert(const std::string& title, const std::string& informativeText) = 0;

    // Shows the file or folder in the desktop's file manager; false when
    // nothing could open it (a desktop without a file manager), so that the
    // caller can say where it is instead.
    virtual bool reveal(const std::filesystem::path& path) = 0;
};

}  // namespace kelto::app
