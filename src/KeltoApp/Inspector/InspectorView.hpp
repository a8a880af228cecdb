#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

class QVBoxLayout;

namespace kelto::app {

class EditingHold;
class ModelBridge;
class Runtime;
class SegmentedControl;
class SlidePanel;

// The right-hand pane of a project window: the Slide tab, which edits what
// is selected on the canvas, and the Project tab, which edits the project as
// a whole. The view only chooses the panel and keeps the tab; the panels do
// the editing and scroll by themselves.
//
// A panel is made anew when what it shows changes identity (another element
// uid, another board, the other tab, the empty state), so that its view
// state starts afresh; otherwise it refreshes itself in place.
//
// Its panels are the window's editing panels: while the user types in one
// of their fields, presses in the window or has a dialog open that one of
// their controls opened, following the agent waits (EditingHold), as it
// would take the edit away from under the user.
class InspectorView final : public QWidget {
    Q_OBJECT

public:
    enum class Tab { slide, project };

    // The narrowest the view gets; every panel fits it.
    static constexpr int minimumWidth = 280;

    // The bridge's model and the runtime must outlive the view.
    InspectorView(ModelBridge& bridge, Runtime& runtime, QWidget* parent = nullptr);
    ~InspectorView() override;

    Tab tab() const { return tab_; }
    // As the user's pick of a segment does.
    void setTab(Tab tab);

    SegmentedControl& tabs() const { return *tabs_; }
    // The panel shown under the tabs.
    QWidget& panel() const { return *panel_; }
    // The slide panel shown; null for an element's panel, the empty state
    // and the Project tab.
    SlidePanel* slidePanel() const;

    // Where the focus goes when the panel that holds it is replaced, as
    // following the agent does: the board, where keys do nothing the user
    // did not aim at. Qt would hand it to the next control in the window's
    // order, a button or the slide list.
    void setFocusHome(QWidget* home) { focusHome_ = home; }

private:
    void update();
    void show(const std::string& identity, QWidget* (InspectorView::*make)());
    QWidget* makeProjectPanel();
    QWidget* makeEmptyState();
    QWidget* makeSlidePanel();
    QWidget* makeElementPanel();
    void refreshEmptyState();

    ModelBridge& bridge_;
    Runtime& runtime_;
    Tab tab_ = Tab::slide;
    SegmentedControl* tabs_;
    QVBoxLayout* column_;
    QWidget* panel_ = nullptr;
    std::string identity_;
    QPointer<QWidget> focusHome_;
    // Goes before the panels, whose going moves the focus.
    std::unique_ptr<EditingHold> hold_;
};

}  // namespace kelto::app
