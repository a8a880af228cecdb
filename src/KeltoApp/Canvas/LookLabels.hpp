#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>

#include "KeltoApp/Document/ProjectModel.hpp"

class QLabel;
class QPainter;
class QPushButton;

namespace kelto::app {

class ModelBridge;

// The pieces the looks comparison shows for one look: its store-test badge,
// its header with its actions, and the panel of a look that cannot be drawn.
namespace LookLabels {

// The badge of the look in row `row` (0 for the base): what a store A/B
// test makes of it.
struct Badge {
    QString text;
    bool isTreatment = false;  // drawn in magenta; the others in the secondary ink
    QString help;
};
Badge badge(int row);
QColor badgeColor(const Badge& badge, const QPalette& palette);
QFont badgeFont();
QSizeF badgeSize(const Badge& badge);
void paintBadge(QPainter& painter, QPointF topLeft, const Badge& badge, const QPalette& palette);

// Whether the look is the one the window shows (the base while none is).
bool isShown(const ProjectModel::Look& look, const ProjectModel& model);
// The header's one-line summary of what the look changes.
QString summary(const ProjectModel::Look& look, const ProjectModel& model);

// The reason a look cannot be drawn, broken into at most four lines of
// `width` points; the last line shown ends in an ellipsis when more follow.
inline constexpr int brokenReasonLines = 4;
QStringList reasonLines(const QString& reason, const QFont& font, double width);
// The panel in place of a broken look's thumbnails, filling `rect`.
void paintBroken(QPainter& painter, const QRectF& rect, const ProjectModel::Look& look,
                 const std::string& agentName, const QPalette& palette);

}  // namespace LookLabels

// The header of a look's row in the grid: its name (with "Editing" on the
// shown look), its badge, its summary, and the buttons that open it and make
// it the base. Real buttons, so that they take focus and show their help.
class LookRowHeader final : public QWidget {
    Q_OBJECT

public:
    LookRowHeader(ModelBridge& bridge, const ProjectModel::Look& look, int row,
                  QWidget* parent = nullptr);

    QLabel& nameLabel() const { return *name_; }
    // Null on every look but the shown one.
    QLabel* editingLabel() const { return editing_; }
    QLabel& badgeLabel() const { return *badge_; }
    QLabel& summaryLabel() const { return *summary_; }
    QPushButton& openButton() const { return *open_; }
    // Null for the base.
    QPushButton* makeBaseButton() const { return makeBase_; }

signals:
    // "Make Base…": the look waits for the confirmation.
    void promotionAsked(const std::string& id, const std::string& name);

protected:
    void changeEvent(QEvent* event) override;

private:
    // Every colour from the palette of the moment: made again when it
    // changes between light and dark.
    void applyColors();

    LookLabels::Badge shownBadge_;
    QLabel* name_;
    QLabel* editing_ = nullptr;
    QLabel* badge_;
    QLabel* summary_;
    QPushButton* open_;
    QPushButton* makeBase_ = nullptr;
};

}  // namespace kelto::app
