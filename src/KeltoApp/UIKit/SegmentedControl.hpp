#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>
#include <vector>

namespace kelto::app {

// A row of exclusive segments, each a text or a symbol, painted in the brand
// colours. It shows the model's value (`setCurrentIndex`, quiet) and reports
// only the user's choice (`activated`, by click or arrow key, also of the
// segment already chosen), so that showing a value never edits.
class SegmentedControl final : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedControl(QWidget* parent = nullptr);

    void addSegment(const QString& text);
    // A symbol segment; `toolTip` names it, since it has no text.
    void addSymbolSegment(const QIcon& icon, const QString& toolTip);

    // Renames a text segment in place (a tab whose name follows the
    // selection); out-of-range indices change nothing.
    void setSegmentText(int index, const QString& text);
    QString segmentText(int index) const;

    int count() const { return static_cast<int>(segments_.size()); }
    // -1 when none is chosen.
    int currentIndex() const { return current_; }
    // Out-of-range indices choose none.
    void setCurrentIndex(int index);
    // The segment's area, in the control's points.
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Segment {
        QString text;
        QIcon icon;
        QString toolTip;
    };

    int contentWidth(const Segment& segment) const;
    int segmentWidth() const;
    int tightWidth(const Segment& segment) const;
    int segmentEdge(int index) const;
    int segmentAt(QPoint point) const;
    void choose(int index);
    QFont segmentFont() const;

    std::vector<Segment> segments_;
    int current_ = -1;
};

}  // namespace kelto::app
