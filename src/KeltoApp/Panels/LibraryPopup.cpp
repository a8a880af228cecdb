/*
 * Builds the insert popup and turns each choice in it into a call on the project model. The
 * constructor makes the tiles first; refresh() then sets which are allowed and what the More menu
 * offers, and runs again when the project, the selection or the target changes. Thumbnails take
 * their own path: renderThumbnails() copies what it needs from the model, a background batch draws
 * the images, and a closing step puts them on the tiles if that batch is still the newest. Batches
 * are also counted for the whole process, so that exit can wait for them.
 */
#include "KeltoApp/Panels/LibraryPopup.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "KeltoKit/Platform/Text/PangoTypesetter.hpp"
#include "KeltoKit/Render/Paint/ComponentThumbnail.hpp"
#include "KeltoKit/Render/Text/FontRegistry.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Panels/LibraryTiles.hpp"
#include "KeltoApp/UIKit/Anim.hpp"
#include "KeltoApp/UIKit/ImageBridge.hpp"
#include "KeltoApp/UIKit/MenuButton.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"

namespace kelto::app {
namespace {

using Kind = ComponentSpec::Kind;
using Style = ComponentSpec::Style;

constexpr int popupPadding = 14;
constexpr int gridSpacing = 10;
constexpr Size thumbnailSize{186, 104};

struct ComponentEntry {
    Kind kind;
    const char* title;
    const char* description;
    bool appStoreOnly;  // badged, and refused on Google Play
};

constexpr ComponentEntry componentEntries[] = {
    {Kind::rating, "Rating", "Stars, score and a line", true},
    {Kind::badge, "Badge", "Icon and a short label", false},
    {Kind::award, "Award", "Laurels around a title", true},
    {Kind::review, "Review", "A quote with stars", true},
    {Kind::stat, "Stat", "A big number", false},
    {Kind::checklist, "Checklist", "Benefits with checks", false},
    {Kind::notification, "Notification", "A push notification", false},
    {Kind::callout, "Callout", "A label pointing at UI", false},
};

// The two arrays run in parallel: a segment's index picks both its title and its style, so 2 is
// "Dark" and Style::dark. They must keep the same order and length. The empty first choice is
// Auto.
constexpr std::optional<Style> styleChoices[] = {std::nullopt, Style::light, Style::dark,
                                                 Style::accent, Style::clear};
constexpr const char* styleTitles[] = {"Auto", "Light", "Dark", "Accent", "Clear"};

QString lowerCased(const char* text) {
    return QString::fromUtf8(text).toLower();
}

// Thumbnail batches draw on worker threads with the process's shared font
// registry and typesetter. A program that exits while one draws (a quit, a
// test that ends) must not tear those down under it: before they go, exit
// waits for the batches still drawing.
class BatchesInFlight {
public:
    static BatchesInFlight& shared() {
        static BatchesInFlight& batches = []() -> BatchesInFlight& {
            // Made first, so that they are destroyed after the wait below.
            FontRegistry::shared();
            PangoTypesetter::shared();
            static BatchesInFlight made;
            // Exit runs its handlers and the destructors of statics in the reverse order of their
            // setting up. This handler is registered last, after the registry, the typesetter and
            // the counter are made, so the wait comes before their destruction.
            std::atexit([] { made.waitForAll(); });
            return made;
        }();
        return batches;
    }

    void begin() {
        const std::lock_guard lock(mutex_);
        ++drawing_;
    }
    void end() {
        {
            const std::lock_guard lock(mutex_);
            --drawing_;
        }
        finished_.notify_all();
    }
    // Returns at once when no batch is drawing. The count is tested again at each wake-up, so the
    // end of one batch doesn't release the wait while another is still counted.
    void waitForAll() {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] { return drawing_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable finished_;
    int drawing_ = 0;
};

}  // namespace

// Works from the input and the shared text services alone, with no state of a popup, so it can run
// on a worker thread. The project's fonts are registered first, as the drawing may need them.
Image LibraryPopup::renderThumbnail(const ThumbnailInput& input) {
    FontRegistry::shared().registerFonts(input.root);
    return ComponentThumbnail::image(PangoTypesetter::shared(), input.spec, input.theme,
                                     input.inverted, input.locale, input.root, thumbnailSize,
                                     thumbnailScale);
}

// The widgets must be complete before refresh() runs, since it looks up every component kind in
// tiles_ and reaches more_ without a check. The first batch of thumbnails is started last and
// drawn in the background, so opening the popup doesn't wait for its images.
LibraryPopup::LibraryPopup(ModelBridge& bridge, Runtime& runtime, QWidget* parent,
                           ThumbnailRenderer renderer)
    : QFrame(parent, Qt::Popup),
      bridge_(bridge),
      runtime_(runtime),
      renderer_(std::move(renderer)) {
    setObjectName(QStringLiteral("library"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A click on the Insert button that closes the popup is not replayed
    // there, which would open the library again at once.
    setAttribute(Qt::WA_NoMouseReplay);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(popupWidth);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(popupPadding, popupPadding, popupPadding, popupPadding);
    root->setSpacing(popupPadding);

    auto* basics = new QHBoxLayout;
    basics->setSpacing(6);
    root->addLayout(basics);
    addBasicTile(tr("Text"), "textformat", [](ProjectModel& model) { model.insertText(); });
    addBasicTile(tr("Device"), "iphone", [](ProjectModel& model) { model.insertDevice(); });
    // No function is given here: an image needs a file chosen first, so addBasicTile() sends the
    // empty function's click to insertImage().
    addBasicTile(tr("Image"), "photo", {});
    addBasicTile(tr("Icon"), "star", [](ProjectModel& model) { model.insertSymbol("star.fill"); });
    addBasicTile(tr("Shape"), "square.on.circle",
                 [](ProjectModel& model) { model.insertShape(ShapeKind::roundedRectangle); });
    // The tiles keep the order of the table, not of their titles.
    for (const char* title : {"Text", "Device", "Image", "Icon", "Shape"}) {
        basics->addWidget(basicTiles_.at(QString::fromUtf8(title)));
    }
    more_ = new BasicMenuTile(tr("More"), "ellipsis", this);
    more_->setToolTip(tr("Add the slide's eyebrow or subhead back"));
    basics->addWidget(more_);
    basics->addStretch(1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    root->addWidget(divider);

    auto* header = new QHBoxLayout;
    auto* components = new QLabel(tr("Components"), this);
    QFont headerFont = components->font();
    headerFont.setPixelSize(12);
    headerFont.setWeight(QFont::DemiBold);
    components->setFont(headerFont);
    components->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(components);
    header->addStretch(1);
    styles_ = new SegmentedControl(this);
    styles_->setObjectName(QStringLiteral("componentStyle"));
    styles_->setAccessibleName(tr("Style"));
    for (const char* title : styleTitles) {
        styles_->addSegment(tr(title));
    }
    styles_->setCurrentIndex(0);
    connect(styles_, &SegmentedControl::activated, this,
            [this](int index) { chooseStyle(styleChoices[index]); });
    header->addWidget(styles_);
    root->addLayout(header);

    auto* grid = new QWidget;
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(gridSpacing);
    int cell = 0;
    for (const ComponentEntry& entry : componentEntries) {
        auto* tile = new ComponentTile(runtime_, tr(entry.title), tr(entry.description),
                                       entry.appStoreOnly, grid);
        tile->setObjectName(QString::fromUtf8(entry.title));
        cells->addWidget(tile, cell / 2, cell % 2);
        ++cell;
        tiles_[entry.kind] = tile;
        connect(tile, &QAbstractButton::clicked, this,
                [this, kind = entry.kind] { insertComponent(kind); });
    }
    area_ = new QScrollArea(this);
    area_->setFrameShape(QFrame::NoFrame);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setWidgetResizable(true);
    area_->setWidget(grid);
    area_->setFixedHeight(std::min(maxGridHeight, grid->sizeHint().height()));
    root->addWidget(area_);

    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field field) {
        if (field == Field::project || field == Field::selection || field == Field::targetID) {
            refresh();
        }
    });
    connect(&bridge_, &ModelBridge::revealComponent, this, &LibraryPopup::reveal);
    refresh();
    renderThumbnails();
}

// Defined here because the header only declares Anim, and destroying scroll_ needs the whole type.
// As a member, scroll_ is destroyed before the child widgets, and so before the scroll bar it
// moves.
LibraryPopup::~LibraryPopup() = default;

void LibraryPopup::addBasicTile(const QString& title, const char* symbol,
                                std::function<void(ProjectModel&)> insert) {
    auto* tile = new BasicTile(title, symbol, this);
    basicTiles_[title] = tile;
    connect(tile, &QAbstractButton::clicked, this, [this, insert = std::move(insert)] {
        if (!insert) {
            insertImage();
            return;
        }
        ProjectModel& model = bridge_.model();
        // Closing deletes the popup later, so the model is still reached.
        close();
        insert(model);
    });
}

BasicTile* LibraryPopup::basicTile(const QString& title) const {
    const auto found = basicTiles_.find(title);
    return found == basicTiles_.end() ? nullptr : found->second;
}

// isHidden() tells whether refresh() hid the tile itself, so the answer holds even while the popup
// is not on screen, when isVisible() would be false.
MenuButton* LibraryPopup::moreTile() const {
    return more_->isHidden() ? nullptr : more_;
}

ComponentTile& LibraryPopup::componentTile(ComponentSpec::Kind kind) const {
    return *tiles_.at(kind);
}

void LibraryPopup::refresh() {
    const ProjectModel& model = bridge_.model();
    // The store being edited decides, also while a creative is selected.
    const bool googlePlay = model.editedTarget().platform == Platform::android;
    for (const ComponentEntry& entry : componentEntries) {
        ComponentTile* tile = tiles_.at(entry.kind);
        const bool refused = googlePlay && entry.appStoreOnly;
        tile->setEnabled(!refused);
        // For a rating this begins "Google Play doesn't allow ratings in store graphics" when
        // refused, and reads "Insert rating: stars, score and a line" otherwise. A refused tile
        // stays in the grid, disabled, so that its tooltip can give the reason.
        tile->setToolTip(refused ? tr("Google Play doesn't allow ") + lowerCased(entry.title) +
                                       tr("s in store graphics. Switch to an App Store target to "
                                          "add one.")
                                 : tr("Insert ") + lowerCased(entry.title) + QStringLiteral(": ") +
                                       lowerCased(entry.description));
    }

    const std::optional<Slide> slide = model.selectedSlide();
    QMenu& menu = more_->buttonMenu();
    menu.clear();
    const auto offer = [&](const QString& title, const std::string& field) {
        connect(menu.addAction(title), &QAction::triggered, this, [this, field] {
            bridge_.model().addBuiltInText(field);
            close();
        });
    };
    // Only a text the slide lacks gets an entry to add it. With no slide selected, or with both
    // texts present, the menu stays empty and the tile is hidden.
    if (slide && !slide->eyebrow) {
        offer(tr("Eyebrow"), "eyebrow");
    }
    if (slide && !slide->subhead) {
        offer(tr("Subhead"), "subhead");
    }
    more_->setHidden(menu.isEmpty());
}

// The segment is set even when the style stays the same, so a call from code keeps the control in
// step with style_. Two empty styles compare equal, so choosing Auto again starts no new batch.
void LibraryPopup::chooseStyle(std::optional<ComponentSpec::Style> style) {
    const auto* choice = std::find(std::begin(styleChoices), std::end(styleChoices), style);
    styles_->setCurrentIndex(static_cast<int>(choice - std::begin(styleChoices)));
    if (style == style_) {
        return;
    }
    style_ = style;
    renderThumbnails();
}

// The model is fetched before closing. Reading style_ after close() still works because the popup
// is deleted later, from the event loop.
void LibraryPopup::insertComponent(ComponentSpec::Kind kind) {
    ProjectModel& model = bridge_.model();
    close();
    ComponentSpec spec = ComponentSpec::starter(kind, model.locale());
    spec.style = style_;
    model.insertComponent(spec);
}

// After close() nothing here touches the popup's own state, only the model and a constant, so the
// popup may be deleted while the file is being chosen. Without a path nothing is inserted.
void LibraryPopup::insertImage() {
    ProjectModel& model = bridge_.model();
    // The file dialog never opens over the popup.
    close();
    const std::optional<std::string> path = model.pickImageAsset(imageMessage);
    if (!path) {
        return;
    }
    SlideElement element;
    element.id = model.newElementID("image");
    element.kind = SlideElement::Kind::image;
    element.image = *path;
    model.insert(element, Placement{.x = 0.5, .y = 0.5, .width = 0.3});
}

// Everything the drawing needs is copied here, into one input per component, so the worker doesn't
// read the model while it changes. Without a selected slide the thumbnails are drawn as not
// inverted.
void LibraryPopup::renderThumbnails() {
    const ProjectModel& model = bridge_.model();
    const std::optional<Slide> slide = model.selectedSlide();
    std::vector<std::pair<Kind, ThumbnailInput>> inputs;
    for (const ComponentEntry& entry : componentEntries) {
        ComponentSpec spec = ComponentSpec::starter(entry.kind, model.locale());
        spec.style = style_;
        inputs.emplace_back(entry.kind, ThumbnailInput{.spec = std::move(spec),
                                                       .theme = model.project().theme,
                                                       .inverted = slide && slide->inverted,
                                                       .locale = model.locale(),
                                                       .root = model.store().root()});
    }
    // The constructor's batch is number 1, and choosing another style starts number 2. If batch 1
    // ends after that, its 1 no longer equals the counter's 2 and its images are dropped.
    const std::uint64_t generation = ++thumbnailGeneration_;
    auto drawn = std::make_shared<std::map<Kind, Image>>();
    BatchesInFlight& batches = BatchesInFlight::shared();
    // Counted before the batch is handed over, so one that still waits for a thread is waited for
    // at exit as well.
    batches.begin();
    runtime_.background(
        [inputs = std::move(inputs), renderer = renderer_, drawn, &batches] {
            // The batch ends however the drawing ends.
            const std::unique_ptr<BatchesInFlight, void (*)(BatchesInFlight*)> ending(
                &batches, [](BatchesInFlight* ended) { ended->end(); });
            for (const auto& [kind, input] : inputs) {
                // The try is inside the loop, so one component that fails to draw doesn't cost the
                // others their thumbnails.
                try {
                    drawn->emplace(kind, renderer(input));
                } catch (const std::exception&) {
                    // That tile keeps its placeholder.
                }
            }
        },
        [popup = QPointer<LibraryPopup>(this), generation, drawn] {
            // A batch of an earlier style, or one that ends after the popup
            // closed, reaches nothing.
            if (!popup || generation != popup->thumbnailGeneration_) {
                return;
            }
            for (const auto& [kind, tile] : popup->tiles_) {
                const auto found = drawn->find(kind);
                // A kind missing from the batch is still handed an image, a null one, rather than
                // being skipped with the picture of the former style.
                QImage image;
                if (found != drawn->end()) {
                    image = ImageBridge::qImage(found->second);
                    image.setDevicePixelRatio(thumbnailScale);
                }
                tile->setThumbnail(image);
            }
        });
}

void LibraryPopup::reveal(ComponentSpec::Kind kind) {
    QScrollBar* bar = area_->verticalScrollBar();
    const QWidget* tile = tiles_.at(kind);
    // bottom() is the tile's last row of pixels, so adding 1 gives its lower edge. With that edge
    // at 620 and a viewport 470 high the bar goes to 150; with the edge at 140 the result is -330,
    // which the clamp raises to the bar's minimum.
    const int wanted = tile->geometry().bottom() + 1 - area_->viewport()->height();
    const int target = std::clamp(wanted, bar->minimum(), bar->maximum());
    scroll_ =
        Anim::fade(runtime_, Anim::Curve::spring(0.6), bar->value(), target,
                   [bar](double value) { bar->setValue(static_cast<int>(std::lround(value))); });
}

}  // namespace kelto::app
