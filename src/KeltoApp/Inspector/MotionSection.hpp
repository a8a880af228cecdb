#pragma once

#include <QWidget>

#include "KeltoKit/Model/Creative.hpp"

class QPushButton;

namespace kelto::app {

class FormSection;
class ProjectModel;
class SecondaryLabel;

// The section that turns a creative whose canvas takes video into a moving
// one, with a gentle starter motion that plays at once, or back into a
// still. The motion's details belong to the agent and the motion bar, not
// here.
class MotionSection final : public QWidget {
    Q_OBJECT

public:
    // The starter loop: its length and frame rate.
    static constexpr double starterSeconds = 10;
    static constexpr int starterFps = 30;

    // The model must outlive the section.
    explicit MotionSection(ProjectModel& model, QWidget* parent = nullptr);

    // Shows the creative as the project holds it now.
    void setCreative(const Creative& creative);

    // The motion "Make It Move" gives a creative: the camera breathes in
    // scale and, when there is one, the device floats.
    static Motion starterMotion(bool withDevice);
    // The caption of a moving creative, its loop's length in whole seconds.
    static QString loopCaption(const Motion& motion);

    FormSection& section() const { return *section_; }
    SecondaryLabel& caption() const { return *caption_; }
    QPushButton& button() const { return *button_; }

private:
    void pressed();

    ProjectModel& model_;
    Creative creative_;
    FormSection* section_;
    SecondaryLabel* caption_;
    QPushButton* button_;
};

}  // namespace kelto::app
