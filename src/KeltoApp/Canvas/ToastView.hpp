#pragma once

#include <QStringList>
#include <QWidget>

#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

// The window's transient message: a capsule at the bottom of the centre
// pane, with the agent's sparkle when the agent caused it. The text is
// shown as it is, in at most two lines; a text cut there shows whole while
// the pointer rests on the toast, which then stays until the pointer
// leaves. A toast that shows its whole text lets the pointer through.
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
    // Whether the pointer rests on the toast, which shows its whole text.
    bool holdsPointer() const { return expanded_; }

signals:
    // The toast took another size: its text opened or closed.
    void reshaped();
    void pointerLeft();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setExpanded(bool expanded);

    ProjectModel::Toast toast_;
    QStringList lines_;
    double width_ = 0;
    bool cut_ = false;
    bool expanded_ = false;
};

}  // namespace kelto::app
