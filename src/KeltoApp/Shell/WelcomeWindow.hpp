#pragma once

#include <QAbstractButton>
#include <QMainWindow>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "KeltoKit/Setup/AgentSetup.hpp"

class QLabel;
class QVBoxLayout;

namespace kelto::app {

class AppState;
class ConnectAgentPanel;
class Runtime;

// A large button of the welcome window: a symbol in the brand's magenta and
// a title, over a rounded fill of the brand's paper while the pointer is on
// it.
class WelcomeButton final : public QAbstractButton {
    Q_OBJECT

public:
    WelcomeButton(const QString& title, std::string_view symbol, QWidget* parent = nullptr);

    bool isHovered() const { return hover_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::string symbol_;
    bool hover_ = false;
};

// The editor's home screen, shown when no project window is open: the
// wordmark, New Project and Open Project, the agent connection panel and
// the recent packages. It carries the application's menus, so that they
// work with no project open. A new one is made each time it is shown, and
// it is deleted when it closes; closing it while no project window is open
// quits, as Quit does.
class WelcomeWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int leftWidth = 380;
    static constexpr int rightWidth = 300;
    static constexpr int minimumHeight = 460;

    WelcomeWindow(AppState& app, Runtime& runtime, AgentSetup::Environment environment,
                  QWidget* parent = nullptr);
    ~WelcomeWindow() override;

    // "New Project…": asks where, creates the package and opens it.
    void newProject();
    // "Open Project…": the open dialog, then the chosen package.
    void openProject();

    WelcomeButton& newProjectButton() const { return *newProject_; }
    WelcomeButton& openProjectButton() const { return *openProject_; }
    ConnectAgentPanel& agentPanel() const { return *agentPanel_; }
    // The rows of the recent list, most recent first.
    const std::vector<QAbstractButton*>& recentRows() const { return recentRows_; }
    // Shown instead of the rows while there are none.
    QLabel& emptyRecents() const { return *emptyRecents_; }

    // The folder line of a recent package: its parent, "~" for the home
    // folder.
    static QString folderText(const std::filesystem::path& package,
                              const std::filesystem::path& home);
    // Inter at its heaviest installed weight.
    static QFont wordmarkFont(int pixels);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildLeftColumn(Runtime& runtime, AgentSetup::Environment environment);
    QWidget* buildRightColumn();
    void showRecents();
    void applyColors();

    AppState& app_;
    std::function<void()> quit_;
    QWidget* left_ = nullptr;
    QLabel* wordmark_ = nullptr;
    QLabel* tagline_ = nullptr;
    QLabel* recentHeader_ = nullptr;
    WelcomeButton* newProject_ = nullptr;
    WelcomeButton* openProject_ = nullptr;
    ConnectAgentPanel* agentPanel_ = nullptr;
    QVBoxLayout* recentList_ = nullptr;
    QLabel* emptyRecents_ = nullptr;
    std::vector<QAbstractButton*> recentRows_;
    std::vector<QLabel*> recentFolders_;
};

}  // namespace kelto::app
