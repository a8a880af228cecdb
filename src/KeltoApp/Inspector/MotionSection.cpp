/*
 * Shows whether the current creative moves and lets one button switch it between still and
 * looping. setCreative() stores a copy of the creative and words the caption and button from its
 * motion. pressed() reads the same copy to choose a direction, then hands the change to the model
 * instead of altering the copy. Making it move also reads the project back and starts playback
 * from time zero.
 */
#include "KeltoApp/Inspector/MotionSection.hpp"

#include <QPushButton>
#include <QVBoxLayout>

#include "KeltoKit/Model/MotionTiming.hpp"

#include "KeltoApp/Document/DisplayNames.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Inspector/SecondaryLabel.hpp"
#include "KeltoApp/UIKit/FormSection.hpp"

namespace kelto::app {
namespace {

// Small enough to read as breathing, not as a zoom.
constexpr double motionCameraAmplitude = 0.012;
constexpr double motionDeviceAmplitude = 0.006;
// The device goes through two cycles for the camera's one.
constexpr std::int64_t motionDeviceCycles = 2;

}  // namespace

MotionSection::MotionSection(ProjectModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      section_(new FormSection(tr("Motion"))),
      caption_(new SecondaryLabel),
      button_(new QPushButton) {
    setObjectName(QStringLiteral("motionSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section_);
    caption_->setObjectName(QStringLiteral("motionCaption"));
    caption_->setWordWrap(true);
    button_->setObjectName(QStringLiteral("motionButton"));
    section_->addRow(caption_);
    section_->addRow(button_);
    connect(button_, &QPushButton::clicked, this, &MotionSection::pressed);
}

void MotionSection::setCreative(const Creative& creative) {
    // pressed() decides from this copy, so it must be set again whenever the creative's motion
    // changes.
    creative_ = creative;
    if (creative_.motion) {
        caption_->setText(loopCaption(*creative_.motion));
        button_->setText(tr("Make It a Still"));
    } else {
        caption_->setText(
            tr("The App Store also takes a looping video here. Ask your agent to "
               "animate it, or start with a gentle float."));
        button_->setText(tr("Make It Move"));
    }
}

Motion MotionSection::starterMotion(bool withDevice) {
    std::map<std::string, std::vector<Wave>> waves{
        {std::string(Motion::camera),
         {Wave{
             .property = MotionProperty::scale, .amplitude = motionCameraAmplitude, .cycles = 1}}}};
    if (withDevice) {
        waves["device"] = {Wave{.property = MotionProperty::y,
                                .amplitude = motionDeviceAmplitude,
                                .cycles = motionDeviceCycles}};
    }
    return Motion{.duration = starterSeconds, .fps = starterFps, .waves = std::move(waves)};
}

QString MotionSection::loopCaption(const Motion& motion) {
    // The length comes from resolvedDuration(), not from the motion's stored duration, and is
    // written with no decimals.
    return QString::fromStdString("A " + secondsText(resolvedDuration(motion), 0) +
                                  "-second loop. Play it under the canvas; export writes it as "
                                  "an MP4 beside its poster frame.");
}

void MotionSection::pressed() {
    // A copy of the id outlasts creative_ being replaced, should the update lead back into
    // setCreative().
    const std::string id = creative_.id();
    if (creative_.motion) {
        // The model stops playback and clears the time once the motion is gone.
        model_.updateMotion(id, "Make It a Still", std::nullopt,
                            [](std::optional<Motion>& motion) { motion.reset(); });
        return;
    }
    // The edit below refers to this local, so it has to run before pressed() returns.
    const Motion starter = starterMotion(creative_.slide.device.has_value());
    model_.updateMotion(id, "Make It Move", std::nullopt,
                        [&starter](std::optional<Motion>& motion) { motion = starter; });
    // The result is read from the project because creative_ still holds the state from before the
    // press. If the creative is gone or has no motion after the update, playback is not started.
    const std::optional<Creative> moving = model_.project().creative(id);
    if (!moving || !moving->motion) {
        return;
    }
    model_.setMotionTime(0.0);
    model_.setPlayingMotion(true);
}

}  // namespace kelto::app
