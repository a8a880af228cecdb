#pragma once

#include <deque>
#include <string>
#include <vector>

#include "KeltoApp/Document/UiHooks.hpp"

namespace kelto::testing {

// Dialogs answered from a script: each question takes the next canned answer,
// named by its button's text. A question nobody expected fails the test and
// is cancelled (the last button).
class FakeUiHooks : public app::UiHooks {
public:
    std::optional<std::filesystem::path> chooseFile(const app::FileRequest& request) override;
    std::size_t ask(const app::Question& question) override;
    void alert(const std::string& title, const std::string& informativeText) override;
    bool reveal(const std::filesystem::path& path) override;

    void answer(std::string buttonText) { answers_.push_back(std::move(buttonText)); }
    void choose(std::optional<std::filesystem::path> file) { files_.push_back(std::move(file)); }
    // Whether a reveal opens a file manager, as on a desktop that has one.
    void setRevealOpens(bool opens) { revealOpens_ = opens; }

    const std::vector<app::Question>& questions() const { return questions_; }
    const std::vector<app::FileRequest>& fileRequests() const { return fileRequests_; }
    const std::vector<std::pair<std::string, std::string>>& alerts() const { return alerts_; }
    const std::vector<std::filesystem::path>& revealed() const { return revealed_; }

private:
    std::deque<std::string> answers_;
    std::deque<std::optional<std::filesystem::path>> files_;
    std::vector<app::Question> questions_;
    std::vector<app::FileRequest> fileRequests_;
    std::vector<std::pair<std::string, std::string>> alerts_;
    std::vector<std::filesystem::path> revealed_;
    bool revealOpens_ = true;
};

}  // namespace kelto::testing
