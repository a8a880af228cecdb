#pragma once

#include <map>
#include <string>

namespace kelto::app {

class EditorCanvas;
class GuidesItem;
class HitItem;
class SeamsItem;
class SelectionItem;

// Fills the canvas's editing layers with their items and keeps them in step
// with the shown layout, the selection and the gesture in progress: one hit
// region per element in z order, the selection chrome, the guides and the
// seams. Items of elements that stay on the board are kept, so that a
// gesture's item lives through the changes it causes.
class EditLayers {
public:
    explicit EditLayers(EditorCanvas& canvas);

    // After a new layout, selection or canvas size.
    void sync();
    // After a change of the live transforms, the hover or the drop target.
    void refresh();

    HitItem* hitItem(const std::string& uid) const;
    SelectionItem& selection() const { return *selection_; }
    GuidesItem& guides() const { return *guides_; }
    SeamsItem& seams() const { return *seams_; }

private:
    EditorCanvas& canvas_;
    std::map<std::string, HitItem*> hits_;
    SelectionItem* selection_;
    GuidesItem* guides_;
    SeamsItem* seams_;
};

}  // namespace kelto::app
