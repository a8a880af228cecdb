#pragma once

#include <QStringList>
#include <QWidget>

#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

// The window's transient message: a capsule at the bottom of the centre
// pane, with the agent's sparkle when the agent caused it. The text is
// shown as it is, in at most two lines.
class ToastView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxLines = 2;
    // Room around the capsule for its shadow, in points.
    static constexpr double shadowRoom = 12;

    explicit ToastView(ProjectModel::Toast toast, QWidget* parent = nullptr);

    const ProjectModel::Toast& toast() const { return toast_; }
    // Lays the text out for a toast at most `width` points wide and takes
    // the size that fits it.
    void fitWithin(double width);
    // The text's lines as shown.
    const QStringList& lines() const { return lines_; }
    bool showsSparkle() const { return toast_.fromAgent; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProjectModel::Toast toast_;
    QStringList lines_;
};

}  // namespace kelto::app
