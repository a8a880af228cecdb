/*
 * Shows a fill as a row of tiles over an editor and turns presses into callbacks. `setValues`
 * stores the state, rebuilds the tiles only if the bases differ, and repaints through `showTiles`.
 * A press goes to `choose`, which calls `onFill_` or `onBase_`; edits in the editor reach
 * `onFill_` too. Neither path touches `values_`, so the display follows only once the caller hands
 * new values to `setValues`.
 */
#include "KeltoApp/Inspector/Rows/FillControl.hpp"

#include <QVBoxLayout>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Inspector/Rows/AssetThumbnail.hpp"
#include "KeltoApp/Inspector/Rows/FillChoice.hpp"
#include "KeltoApp/Inspector/Rows/FillEditor.hpp"
#include "KeltoApp/Inspector/Rows/FillTile.hpp"
#include "KeltoApp/UIKit/WrapLayout.hpp"

namespace kelto::app {
namespace {

constexpr int tileSpacing = 8;
constexpr int editorSpacing = 10;

}  // namespace

FillControl::FillControl(ProjectModel& model, Runtime& runtime, ColorTarget colors,
                         BaseAction onBase, FillAction onFill, QWidget* parent)
    : QWidget(parent),
      model_(model),
      onBase_(std::move(onBase)),
      onFill_(std::move(onFill)),
      row_(new QWidget(this)),
      rowLayout_(new WrapLayout(row_, tileSpacing)),
      thumbnail_(new AssetThumbnail(runtime, this)),
      editor_(new FillEditor(
          &model, std::move(colors),
          [this](const Fill& fill) {
              if (onFill_) {
                  onFill_(fill);
              }
          },
          this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(editorSpacing);
    column->addWidget(row_);
    column->addWidget(editor_);

    // `values_` is still empty here, so this gives the four fixed tiles and a hidden editor.
    rebuildTiles();
    showTiles();
}

void FillControl::setValues(const Values& values) {
    // Compared before the assignment below overwrites the old bases.
    const bool basesChanged = values.bases != values_.bases;
    values_ = values;
    if (basesChanged) {
        rebuildTiles();
    }
    showTiles();
}

FillTile* FillControl::addTile(const std::string& id, const QString& caption) {
    auto* tile = new FillTile(id, caption, row_);
    rowLayout_->addWidget(tile);
    connect(tile, &FillTile::clicked, this, [this, id] { choose(id); });
    tiles_.push_back(tile);
    return tile;
}

void FillControl::rebuildTiles() {
    // A tile may be the one whose press led here: it goes once its click
    // has been handled.
    while (QLayoutItem* item = rowLayout_->takeAt(0)) {
        delete item;  // the layout's item, not its widget
    }
    for (FillTile* tile : tiles_) {
        tile->hide();
        tile->deleteLater();
    }
    tiles_.clear();
    // The thumbnail outlives the tiles, keeping its picture and its key.
    thumbnail_->setParent(this);
    // As a child outside the column layout it would otherwise show up on top of the control.
    thumbnail_->hide();
    // Bases go first and in order, because `showTiles` pairs `tiles_[index]` with `bases[index]`.
    for (const Base& base : values_.bases) {
        addTile(base.id, base.label);
    }
    addTile(FillChoice::color, tr("Color"));
    addTile(FillChoice::gradient, tr("Gradient"));
    addTile(FillChoice::glow, tr("Glow"));
    addTile(FillChoice::image, tr("Image"));
}

void FillControl::showTiles() {
    const std::string current = FillChoice::current(values_.fill, values_.selectedBase);
    const std::optional<Fill>& fill = values_.fill;
    for (std::size_t index = 0; index < values_.bases.size(); ++index) {
        const Base& base = values_.bases[index];
        FillTile& tile = *tiles_[index];
        if (const auto* preview = std::get_if<Fill>(&base.preview)) {
            tile.showSwatch(*preview);
        } else {
            tile.showSymbol(std::holds_alternative<Base::None>(base.preview)
                                ? "circle.slash"
                                : "rectangle.split.2x1");
        }
    }
    const RGBColor shownColor = fill && std::holds_alternative<Fill::Solid>(fill->value)
                                    ? std::get<Fill::Solid>(fill->value).color
                                    : values_.suggestion;
    // These lookups need no null check: `rebuildTiles` adds all four fixed tiles, and the
    // constructor runs it before the first `showTiles`.
    tile(FillChoice::color)->showSwatch(Fill{Fill::Solid{shownColor}});
    tile(FillChoice::gradient)->showSwatch(FillChoice::gradientPreset(fill, values_.suggestion));
    tile(FillChoice::glow)->showSwatch(FillChoice::glowPreset(fill, values_.suggestion));
    if (const auto* image = fill ? std::get_if<Fill::Image>(&fill->value) : nullptr) {
        // Package paths are read from the package, absolute ones as written.
        thumbnail_->setSource(model_.store().root() / image->path, model_.filesGeneration());
        tile(FillChoice::image)->showThumbnail(thumbnail_);
    } else {
        tile(FillChoice::image)->showSymbol("photo");
    }
    // A `selectedBase` that no tile carries leaves the whole row unmarked while there is no fill.
    for (FillTile* each : tiles_) {
        each->setSelected(each->id() == current);
    }

    // Without a fill the editor keeps its last one and is merely hidden.
    if (fill) {
        editor_->setFill(*fill);
    }
    editor_->setVisible(fill.has_value());
}

FillTile* FillControl::tile(const std::string& id) const {
    for (FillTile* each : tiles_) {
        if (each->id() == id) {
            return each;
        }
    }
    return nullptr;
}

void FillControl::choose(const std::string& id) {
    // Must come first: `fixedTileFill` also gives none for the marked tile, and a marked "color"
    // would then fall through to `onBase_` as if it were a base.
    if (id == FillChoice::current(values_.fill, values_.selectedBase)) {
        return;
    }
    if (id == FillChoice::image) {
        const std::optional<std::string> path = model_.pickImageAsset("Choose an image.");
        if (path && onFill_) {
            onFill_(
                Fill{ImageFill{.path = *path, .fit = ImageFill::Fit::cover, .dim = 0, .blur = 0}});
        }
        // Returns after a cancelled choice too, or "image" would reach `onBase_`.
        return;
    }
    if (std::optional<Fill> fill =
            FillChoice::fixedTileFill(id, values_.fill, values_.selectedBase, values_.suggestion)) {
        // The fill is a local copy, so it stays valid if the callback calls `setValues`.
        if (onFill_) {
            onFill_(*fill);
        }
        return;
    }
    // What is left is a base id; an id that no tile has is passed on as well.
    if (onBase_) {
        onBase_(id);
    }
}

}  // namespace kelto::app
