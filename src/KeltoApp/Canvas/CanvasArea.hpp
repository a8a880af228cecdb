#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "KeltoApp/Canvas/EmptyDeck.hpp"
#include "KeltoApp/Canvas/LooksView.hpp"
#include "KeltoApp/Canvas/OverviewStrip.hpp"
#include "KeltoApp/Canvas/ToastView.hpp"
#include "KeltoApp/Document/ModelObserver.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

class Anim;
class ModelBridge;
class RenderService;
class Runtime;
class SlideStage;

// The project window's centre pane: on the paper, the empty-deck prompt,
// the whole set side by side, the looks compared, or the stage of the
// selected slide or creative; and the model's toast floating over it.
//
// One stage (and so one canvas) lives as long as the pane; other modes hide
// it, and another selection hands it another slide.
class CanvasArea final : public QWidget {
    Q_OBJECT

public:
    // What the centre shows.
    enum class Content { emptyDeck, overview, looks, stage, paper };
    static Content choose(const ProjectModel& model);

    // A toast sits this far above the pane's bottom edge.
    static constexpr double toastLift = 22;
    static constexpr double toastResponse = 0.35;
    static constexpr double switchSeconds = 0.25;

    CanvasArea(ModelBridge& bridge, Runtime& runtime, RenderService& service,
               QWidget* parent = nullptr);
    ~CanvasArea() override;

    Content content() const { return content_; }
    SlideStage& stage() const { return *stage_; }
    EmptyDeck& emptyDeck() const { return *emptyDeck_; }
    OverviewStrip& overviewStrip() const { return *overview_; }
    LooksView& looksView() const { return *looks_; }
    // The toast shown, or none.
    ToastView* toastView() const { return toast_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fieldChanged(Field field);
    void showContent(std::optional<double> fadeSeconds, bool easeInOut);
    void fadeDeckOut(double seconds);
    void showToast();
    QPoint toastPlace(const ToastView& toast) const;
    QWidget* widgetFor(Content content) const;

    ModelBridge& bridge_;
    Runtime& runtime_;
    Content content_ = Content::paper;
    bool hadSlides_ = false;
    EmptyDeck* emptyDeck_;
    OverviewStrip* overview_;
    LooksView* looks_;
    SlideStage* stage_;
    std::unique_ptr<Anim> switching_;
    std::unique_ptr<Anim> deckLeaving_;
    QPointer<ToastView> toast_;
    std::unique_ptr<Anim> toastIn_;
    // Toasts on their way out, each with its own animation.
    std::vector<std::unique_ptr<Anim>> toastsOut_;
};

}  // namespace kelto::app
