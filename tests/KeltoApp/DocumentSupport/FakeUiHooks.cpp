/*
 * Answers the model's file requests and questions from queues the test fills beforehand, and
 * records everything it was asked or told. An unexpected request fails the test without stopping
 * it, so each hook still returns a usable value.
 */
#include "KeltoApp/DocumentSupport/FakeUiHooks.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace kelto::testing {

std::optional<std::filesystem::path> FakeUiHooks::chooseFile(const app::FileRequest& request) {
    fileRequests_.push_back(request);
    if (files_.empty()) {
        ADD_FAILURE() << "Unexpected file request: " << request.title;
        return std::nullopt;
    }
    // A queued empty value is returned as it is and fails nothing, unlike an empty queue.
    std::optional<std::filesystem::path> file = std::move(files_.front());
    files_.pop_front();
    return file;
}

std::size_t FakeUiHooks::ask(const app::Question& question) {
    questions_.push_back(question);
    if (question.buttons.empty()) {
        ADD_FAILURE() << "A question without buttons: " << question.title;
        return 0;
    }
    // The last button stands for cancelling and is the fallback when no answer fits.
    const std::size_t cancel = question.buttons.size() - 1;
    if (answers_.empty()) {
        ADD_FAILURE() << "Unexpected question: " << question.title;
        return cancel;
    }
    const std::string wanted = std::move(answers_.front());
    answers_.pop_front();
    const auto button = std::ranges::find(question.buttons, wanted);
    if (button == question.buttons.end()) {
        ADD_FAILURE() << "No button \"" << wanted << "\" in: " << question.title;
        return cancel;
    }
    // Answers are matched by label: "Delete" among "Delete" and "Cancel" gives 0.
    return static_cast<std::size_t>(button - question.buttons.begin());
}

void FakeUiHooks::alert(const std::string& title, const std::string& informativeText) {
    alerts_.emplace_back(title, informativeText);
}

bool FakeUiHooks::reveal(const std::filesystem::path& path) {
    revealed_.push_back(path);
    return revealOpens_;
}

}  // namespace kelto::testing
