#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "KeltoKit/Model/Issue.hpp"

class QLabel;
class QPushButton;
class QScrollArea;

namespace kelto::app {

class Anim;
class ModelBridge;
class ProjectModel;
class Runtime;

// How a finding's severity shows: its symbol and the symbol's colour.
struct IssueLook {
    std::string symbol;
    QColor tint;
    static IssueLook of(Issue::Severity severity, const QPalette& palette);
};

// The row's main area: the severity symbol and the message, wrapping. It
// selects the issue's element, so it is enabled only when there is one.
// Its colours follow its palette between light and dark.
class IssueMainButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit IssueMainButton(const Issue& issue, QWidget* parent = nullptr);
    QLabel& message() const { return *message_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    Issue::Severity severity_;
    QPixmap symbol_;
    QLabel* message_;
};

// One finding under the stage, with the quick fixes known for it: choosing
// the missing screenshot and applying the suggested colour. Every change
// goes through the document model, in slide mode.
class IssueRow final : public QWidget {
    Q_OBJECT

public:
    IssueRow(ModelBridge& bridge, Runtime& runtime, const Issue& issue, QWidget* parent = nullptr);
    ~IssueRow() override;

    const Issue& issue() const { return issue_; }
    IssueMainButton& mainButton() const { return *main_; }
    // Null when the issue has no such fix.
    QPushButton* screenshotButton() const { return screenshot_; }
    QPushButton* colorButton() const { return color_; }
    // Whether the row shows its hover look (only a row that names an
    // element has one).
    bool showsHover() const { return hovering_ && selectable(); }
    bool selectable() const { return issue_.element.has_value(); }

    // The label of the screenshot button for the code; empty when the code
    // asks for no screenshot.
    static QString screenshotLabel(const std::string& code, const std::string& languageName);
    // The language the screenshot button names: the edited one, with its
    // region when the project has another locale of that language.
    static std::string screenshotLanguage(const ProjectModel& model);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void toSlideMode();
    void setHovering(bool hovering);

    ModelBridge& bridge_;
    Runtime& runtime_;
    Issue issue_;
    IssueMainButton* main_;
    QPushButton* screenshot_ = nullptr;
    QPushButton* color_ = nullptr;
    bool hovering_ = false;
    double hover_ = 0;
    std::unique_ptr<Anim> hoverAnim_;
};

// The first two findings of the shown slide as rows, and a line counting
// the rest. A change among the first two fades in; one further down does
// not. Every row shows its whole message, as many lines as it takes; rows
// that need more height than the strip has scroll in it.
class IssueStrip final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::size_t shownRows = 2;
    static constexpr double changeSeconds = 0.25;

    IssueStrip(ModelBridge& bridge, Runtime& runtime, QWidget* parent = nullptr);
    ~IssueStrip() override;

    // In the order given: the strip does not sort. Also the way to tell the
    // strip that the project's languages changed, which the buttons name.
    void setIssues(std::vector<Issue> issues);
    const std::vector<Issue>& issues() const { return issues_; }
    std::vector<IssueRow*> rows() const;
    // Null while all issues are shown as rows.
    QLabel* moreLine() const { return more_; }
    // What a change must touch to animate: the shown rows' codes and
    // messages.
    std::vector<std::string> changeKey() const;
    static QString moreText(std::size_t count);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeScrollBar();

    ModelBridge& bridge_;
    Runtime& runtime_;
    std::vector<Issue> issues_;
    std::string screenshotLanguage_;
    QScrollArea* scroll_;
    QWidget* content_ = nullptr;
    QLabel* more_ = nullptr;
    std::unique_ptr<Anim> change_;
};

}  // namespace kelto::app
