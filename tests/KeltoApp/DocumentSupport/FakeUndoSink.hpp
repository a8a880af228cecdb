#pragma once

#include <optional>
#include <string>
#include <vector>

#include "KeltoApp/Document/UndoSink.hpp"

namespace kelto::testing {

// An undo history that behaves like a classic undo manager: a step
// registered while undoing becomes the redo, one registered while redoing
// the undo again, and any other registration clears the redos.
class FakeUndoSink : public app::UndoSink {
public:
    void registerStep(std::string label, Handler handler) override;
    void setActionName(std::string label) override;
    bool replaceStep(std::size_t depth, std::string label, Handler handler) override;
    bool dropNewest(std::size_t count) override;
    void removeAll() override;
    bool isUndoing() const override { return undoing_; }
    bool isRedoing() const override { return redoing_; }

    // Runs the newest step; false when there is none.
    bool undo();
    bool redo();

    std::size_t undoCount() const { return undos_.size(); }
    std::size_t redoCount() const { return redos_.size(); }
    // The menu's names of the next undo and redo.
    std::optional<std::string> undoLabel() const;
    std::optional<std::string> redoLabel() const;

private:
    struct Step {
        std::string label;
        Handler handler;
    };
    bool run(std::vector<Step>& from, bool& flag);

    std::vector<Step> undos_;
    std::vector<Step> redos_;
    std::vector<Step>* lastRegistered_ = nullptr;
    bool undoing_ = false;
    bool redoing_ = false;
};

}  // namespace kelto::testing
