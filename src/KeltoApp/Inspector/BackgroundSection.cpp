/*
 * Lets the user edit either a slide's own background or the fill of the spread that contains it,
 * and writes each choice to the project model. Both choosers are built once and stay in the form;
 * refresh() shows one of them and hands it the current fill, its bases and a suggested colour. The
 * chooser callbacks look up slide_ when they run, so an edit goes to the slide last given to
 * setSlide(). They change the model and leave the form as it is: a new fill appears here when
 * setSlide() is called again.
 */
#include "KeltoApp/Inspector/BackgroundSection.hpp"

#include <QVBoxLayout>

#include "KeltoKit/Render/Fill/FillSampling.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Inspector/Rows/FillControl.hpp"
#include "KeltoApp/Inspector/SecondaryLabel.hpp"
#include "KeltoApp/UIKit/FormSection.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"

namespace kelto::app {
namespace {

// Base ids handed to the choosers in refresh(). The slide chooser's callback compares the id it
// gets back with the dark one, so both places must use the same constants.
const std::string backgroundPerSlide = "none";
const std::string backgroundLight = "light";
const std::string backgroundDark = "dark";

// The values are segment indexes, so they must keep the order of the addSegment() calls: 0 is the
// slide, 1 the spread.
enum BackgroundScopeSegment { backgroundThisSlideSegment, backgroundWholeSpreadSegment };

}  // namespace

BackgroundSection::BackgroundSection(ProjectModel& model, Runtime& runtime,
                                     const std::string& boardID, QWidget* parent)
    : QWidget(parent),
      model_(model),
      section_(new FormSection(tr("Background"))),
      scope_(new SegmentedControl),
      coverNote_(new SecondaryLabel(tr("The spread's background covers this slide."))) {
    setObjectName(QStringLiteral("backgroundSection"));
    const QString owner = QString::fromStdString(boardID);
    spreadChooser_ = new FillControl(
        model_, runtime, ColorTarget{QStringLiteral("spreadBackground"), owner},
        [this](const std::string&) {
            // The spread is looked up at each edit, not stored, so an edit made when the slide is
            // in no spread is dropped.
            if (const auto spread = model_.project().spreadContaining(slide_.id)) {
                model_.setSpreadBackground(spread->id, std::nullopt);
            }
        },
        [this](const Fill& fill) {
            if (const auto spread = model_.project().spreadContaining(slide_.id)) {
                model_.setSpreadBackground(spread->id, fill);
            }
        });
    slideChooser_ = new FillControl(
        model_, runtime, ColorTarget{QStringLiteral("background"), owner},
        [this](const std::string& base) {
            // Choosing a base removes the slide's own fill; the last argument is true for "dark"
            // and false for "light".
            model_.setSlideBackground(slide_.id, std::nullopt, base == backgroundDark);
        },
        [this](const Fill& fill) { model_.setSlideBackground(slide_.id, fill, false); });
    scope_->setObjectName(QStringLiteral("backgroundScope"));
    scope_->addSegment(tr("This Slide"));
    scope_->addSegment(tr("Whole Spread"));
    spreadChooser_->setObjectName(QStringLiteral("spreadBackground"));
    slideChooser_->setObjectName(QStringLiteral("slideBackground"));
    coverNote_->setObjectName(QStringLiteral("spreadCoversSlide"));
    coverNote_->setWordWrap(true);

    section_->addRow(scope_);
    section_->addRow(spreadChooser_);
    section_->addRow(slideChooser_);
    section_->addRow(coverNote_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section_);
    connect(scope_, &SegmentedControl::activated, this, &BackgroundSection::chooseScope);
}

void BackgroundSection::setSlide(const Slide& slide) {
    // Showing the same slide again keeps the picked scope. Without this check, every update after
    // an edit would throw the pick away.
    if (slide.id != slide_.id) {
        spreadScope_.reset();
    }
    slide_ = slide;
    refresh();
}

bool BackgroundSection::showsWholeSpread() const {
    const std::optional<Spread> spread = model_.project().spreadContaining(slide_.id);
    if (!spread) {
        return false;
    }
    // A pick wins over the data: with a spread fill and no pick this is true, but after a pick of
    // "This Slide" it is false although the fill is still there.
    return spreadScope_.value_or(spread->background.has_value());
}

void BackgroundSection::chooseScope(int index) {
    spreadScope_ = index == backgroundWholeSpreadSegment;
    refresh();
}

void BackgroundSection::refresh() {
    const Project& project = model_.project();
    const Theme& theme = project.theme;
    const std::optional<Spread> spread = project.spreadContaining(slide_.id);
    const bool whole = showsWholeSpread();
    // Sampled here, once per change, since an image fill reads its file.
    const auto average = [root = model_.store().root()](const Fill& fill) {
        return FillSampling::averageColor(fill.resolved(root));
    };

    section_->setRowVisible(scope_, spread.has_value());
    scope_->setCurrentIndex(whole ? backgroundWholeSpreadSegment : backgroundThisSlideSegment);
    section_->setRowVisible(spreadChooser_, whole);
    section_->setRowVisible(slideChooser_, !whole);
    // With a spread fill present, the slide chooser is up only if the user picked "This Slide", so
    // the note explains why edits there may not show.
    section_->setRowVisible(coverNote_, !whole && spread && spread->background);

    // Only the visible chooser gets values. The other is filled when the scope changes, since
    // chooseScope() ends in refresh().
    if (whole) {
        spreadChooser_->setValues({.fill = spread->background,
                                   .bases = {{.id = backgroundPerSlide,
                                              .label = tr("Per Slide"),
                                              .preview = FillControl::Base::Split{}}},
                                   .selectedBase = backgroundPerSlide,
                                   .suggestion = average(theme.background)});
    } else {
        slideChooser_->setValues(
            {.fill = slide_.background,
             .bases = {{.id = backgroundLight, .label = tr("Light"), .preview = theme.background},
                       {.id = backgroundDark,
                        .label = tr("Dark"),
                        .preview = theme.invertedBackground}},
             .selectedBase = slide_.inverted ? backgroundDark : backgroundLight,
             .suggestion = average(slide_.inverted ? theme.invertedBackground : theme.background)});
    }
}

}  // namespace kelto::app
