#pragma once

#include <QFrame>
#include <QImage>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "KeltoKit/Model/ComponentSpec.hpp"
#include "KeltoKit/Model/Theme.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"

class QScrollArea;

namespace kelto::app {

class Anim;
class ProjectModel;
class BasicTile;
class ComponentTile;
class MenuButton;
class ModelBridge;
class Runtime;
class SegmentedControl;

// The insert library, a popup under the toolbar's Insert button, made afresh
// at each opening: basic tiles (text, device, image, icon, shape, and the
// slide's removed eyebrow or subhead), then the eight components with live
// thumbnails in the project's theme and a style to insert them in. Every
// choice closes the popup and is one operation of the document model.
class LibraryPopup final : public QFrame {
    Q_OBJECT

public:
    static constexpr int popupWidth = 400;
    static constexpr int maxGridHeight = 470;
    static constexpr double thumbnailScale = 2;
    static constexpr const char* imageMessage =
        "Choose an image. It's copied into the project's assets folder.";

    // What one thumbnail is drawn from; runs off the GUI thread, and a throw
    // leaves that kind without a thumbnail.
    struct ThumbnailInput {
        ComponentSpec spec;
        Theme theme;
        bool inverted = false;
        std::string locale;
        std::filesystem::path root;
    };
    using ThumbnailRenderer = std::function<Image(const ThumbnailInput& input)>;
    // The engine's thumbnail over the machine's and the package's fonts.
    static Image renderThumbnail(const ThumbnailInput& input);

    // Thumbnails are drawn on `runtime`'s worker threads; the runtime must
    // outlive the popup.
    LibraryPopup(ModelBridge& bridge, Runtime& runtime, QWidget* parent = nullptr,
                 ThumbnailRenderer renderer = renderThumbnail);
    ~LibraryPopup() override;

    // The style components are inserted with; none for Auto.
    const std::optional<ComponentSpec::Style>& style() const { return style_; }
    void chooseStyle(std::optional<ComponentSpec::Style> style);

    BasicTile* basicTile(const QString& title) const;
    // The More tile while the selected slide misses its eyebrow or subhead.
    MenuButton* moreTile() const;
    SegmentedControl& styleControl() const { return *styles_; }
    ComponentTile& componentTile(ComponentSpec::Kind kind) const;
    QScrollArea& componentArea() const { return *area_; }

    // Scrolls until the kind's tile meets the bottom of the area, as far as
    // the content allows.
    void reveal(ComponentSpec::Kind kind);

private:
    void addBasicTile(const QString& title, const char* symbol,
                      std::function<void(ProjectModel&)> insert);
    void insertComponent(ComponentSpec::Kind kind);
    void insertImage();
    void refresh();
    void renderThumbnails();

    ModelBridge& bridge_;
    Runtime& runtime_;
    ThumbnailRenderer renderer_;
    std::optional<ComponentSpec::Style> style_;
    // Raised by every new batch of thumbnails: only the newest is shown.
    std::uint64_t thumbnailGeneration_ = 0;
    std::map<QString, BasicTile*> basicTiles_;
    MenuButton* more_ = nullptr;
    SegmentedControl* styles_ = nullptr;
    QScrollArea* area_ = nullptr;
    std::map<ComponentSpec::Kind, ComponentTile*> tiles_;
    std::unique_ptr<Anim> scroll_;
};

}  // namespace kelto::app
