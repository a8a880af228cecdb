#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "KeltoKit/Model/Fill.hpp"
#include "KeltoKit/Model/RGBColor.hpp"

#include "KeltoApp/UIKit/ColorTarget.hpp"


namespace kelto::app {

class AssetThumbnail;
class FillEditor;
class FillTile;
class ProjectModel;
class Runtime;
class WrapLayout;

// The inspector's chooser for a fill: a row of tiles, spread evenly over
// more lines when the pane is too narrow for one, first the caller's bases
// (ways to follow something outside the object, such as the theme's
// background or no fill at all), then "Color", "Gradient", "Glow" and
// "Image", which give the object a fill of its own.
// While it has one, the fill editor sits under the row.
//
// It changes nothing: a choice is reported through `onBase` or `onFill`,
// and the caller applies it with its own undo label and passes the new
// values back. Pressing the marked tile reports nothing.
class FillControl final : public QWidget {
    Q_OBJECT

public:
    struct Base {
        struct None {
            bool operator==(const None&) const = default;
        };
        struct Split {
            bool operator==(const Split&) const = default;
        };
        // A fill's swatch (a picture's shows "photo"), "circle.slash" or
        // "rectangle.split.2x1".
        using Preview = std::variant<Fill, None, Split>;

        std::string id;  // never one of the fixed tiles' ids
        QString label;
        Preview preview;

        bool operator==(const Base&) const = default;
    };

    struct Values {
        std::optional<Fill> fill;  // none while a base is in effect
        std::vector<Base> bases;
        std::string selectedBase;  // consulted only without a fill
        RGBColor suggestion;       // the colour tile's and the presets' colour

        bool operator==(const Values&) const = default;
    };

    using BaseAction = std::function<void(const std::string&)>;
    using FillAction = std::function<void(const Fill&)>;

    // The model picks images and names the package and its files
    // generation; it and the runtime (thumbnails) must outlive the control.
    // `colors` names the editor's colour wells.
    FillControl(ProjectModel& model, Runtime& runtime, ColorTarget colors, BaseAction onBase,
                FillAction onFill, QWidget* parent = nullptr);

    // Shows the values; tiles and editor are updated in place.
    void setValues(const Values& values);
    const Values& values() const { return values_; }

    // What pressing the tile `id` does.
    void choose(const std::string& id);

    // The tiles, bases first; null for an id no tile has.
    const std::vector<FillTile*>& tiles() const { return tiles_; }
    FillTile* tile(const std::string& id) const;
    FillEditor& editor() const { return *editor_; }
    AssetThumbnail& imageThumbnail() const { return *thumbnail_; }

private:
    void rebuildTiles();
    FillTile* addTile(const std::string& id, const QString& caption);
    void showTiles();

    ProjectModel& model_;
    BaseAction onBase_;
    FillAction onFill_;
    Values values_;
    QWidget* row_;
    WrapLayout* rowLayout_;
    std::vector<FillTile*> tiles_;
    AssetThumbnail* thumbnail_;
    FillEditor* editor_;
};

}  // namespace kelto::app
