/*
 * Puts a question before the replacement of the base, and calls the model's promoteVariant only
 * after a yes.
 */
#include "KeltoApp/Document/LookPromotion.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

bool confirmLookPromotion(ProjectModel& model, const std::string& id, const std::string& name) {
    const Question question{
        .title = "Make " + name + " the base?",
        .informativeText =
            "Its slides become your main screenshots. The current base is kept as "
            "a look named Previous base, and the other looks stay as they are.",
        .buttons = {"Make Base", "Cancel"},
    };
    // The answer is compared as a position in `buttons`, so "Make Base" must stay first.
    if (model.ui().ask(question) != 0) {
        return false;
    }
    model.promoteVariant(id);
    return true;
}

}  // namespace kelto::app
