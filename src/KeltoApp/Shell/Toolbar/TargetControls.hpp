#pragma once

#include <QString>
#include <QWidget>
#include <string>

class QButtonGroup;
class QHBoxLayout;
class QToolButton;

namespace kelto {
struct Project;
}

namespace kelto::app {

class ModelBridge;

// The toolbar's store target and language controls, each only where there
// is a choice: a segment per known screenshot target of the project (two at
// least), and a menu of the project's locales (two at least). Every choice
// goes straight to the model.
//
// The controls are made again only when the project's target or locale
// list changes, so that an ordinary edit rebuilds nothing; the layout then
// gives the toolbar item its new width.
class TargetControls final : public QWidget {
    Q_OBJECT

public:
    explicit TargetControls(ModelBridge& bridge, QWidget* parent = nullptr);

    // The project's target ids, "|", its locale codes, each list joined
    // with ",": what the controls are made from.
    static std::string signature(const Project& project);

    // A row of the language menu: "German (Germany)  de-DE", or the code
    // twice when ICU has no name for it.
    static QString languageRowTitle(const std::string& code);

    // None while the project has fewer than two of them.
    QWidget* devicePicker() const { return devicePicker_; }
    QToolButton* languageMenu() const { return languageMenu_; }

private:
    void rebuild();
    void refresh();

    ModelBridge& bridge_;
    QHBoxLayout* layout_;
    std::string signature_;
    QWidget* devicePicker_ = nullptr;
    QButtonGroup* deviceButtons_ = nullptr;
    QToolButton* languageMenu_ = nullptr;
};

}  // namespace kelto::app
