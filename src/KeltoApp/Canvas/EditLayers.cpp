/*
 * Reconciles graphics items with the composed layout, matching elements to hit items by uid. A
 * sync creates or updates the items of the elements shown, deletes those whose uid is gone, then
 * passes on the selected element and the seam positions and ends with a refresh. The canvas's
 * layers become the parents of the items, so they must exist before the constructor runs.
 */
#include "KeltoApp/Canvas/EditLayers.hpp"

#include <QGraphicsScene>
#include <set>

#include "KeltoApp/Canvas/EditorCanvas.hpp"
#include "KeltoApp/Canvas/GuidesItem.hpp"
#include "KeltoApp/Canvas/HitItem.hpp"
#include "KeltoApp/Canvas/SeamsItem.hpp"
#include "KeltoApp/Canvas/SelectionItem.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {

EditLayers::EditLayers(EditorCanvas& canvas)
    : canvas_(canvas),
      selection_(new SelectionItem(canvas, &canvas.selectionChrome())),
      guides_(new GuidesItem(canvas, &canvas.guides())),
      seams_(new SeamsItem(&canvas.seams())) {}

HitItem* EditLayers::hitItem(const std::string& uid) const {
    const auto found = hits_.find(uid);
    return found == hits_.end() ? nullptr : found->second;
}

void EditLayers::sync() {
    const std::optional<ComposedSlide>& composed = canvas_.loader().composed();
    std::set<std::string> shown;
    if (composed) {
        double z = 0;
        for (const ElementLayout& element : composed->elements) {
            const std::string uid = element.uid();
            shown.insert(uid);
            // A new uid gets a null entry here, and the reference lets the item made below land in
            // the map.
            HitItem*& item = hits_[uid];
            if (item == nullptr) {
                item = new HitItem(canvas_, element, &canvas_.hitRegions());
            } else if (!(item->element() == element)) {
                item->setElement(element);
            }
            item->setZValue(z++);
        }
    }
    // The region of an element that left the board goes with the grab of a
    // gesture on it, whose release then never comes.
    bool grabGone = false;
    for (auto it = hits_.begin(); it != hits_.end();) {
        if (shown.contains(it->first)) {
            ++it;
        } else {
            // The grab has to be read while the item still exists; after the delete the scene
            // could no longer name it.
            const QGraphicsScene* scene = it->second->scene();
            grabGone = grabGone || (scene != nullptr && scene->mouseGrabberItem() == it->second);
            delete it->second;
            it = hits_.erase(it);
        }
    }

    const std::optional<std::string>& selected = canvas_.bridge().model().selectedElement();
    const ElementLayout* element = composed && selected ? composed->element(*selected) : nullptr;
    // The inline editor takes the place of its element's chrome.
    if (element != nullptr && canvas_.editing() != *selected) {
        selection_->setElement(*element);
    } else {
        selection_->setElement(std::nullopt);
    }

    std::vector<double> seams;
    if (composed) {
        const double width = canvas_.displayFactor() * composed->target.width;
        // Seams lie between slides, so counting starts at 1: three slides 200 points wide give
        // seams at 200 and 400.
        for (std::size_t i = 1; i < composed->slideIDs.size(); ++i) {
            seams.push_back(static_cast<double>(i) * width);
        }
    }
    seams_->setSeams(canvas_.canvasSize(), std::move(seams));
    refresh();
    // Cutting comes last because it can call back into refresh(), which walks the map and must
    // find no deleted item there.
    if (grabGone) {
        canvas_.cutGesture();
    }
}

void EditLayers::refresh() {
    for (const auto& [uid, item] : hits_) {
        item->refresh();
    }
    selection_->refresh();
    guides_->refresh();
}

}  // namespace kelto::app
