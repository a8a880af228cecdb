/*
 * Decides what fills the pane and animates the change. Model field changes arrive through
 * fieldChanged, which sends them to showContent for the main view or to showToast for the floating
 * message. The four views are children stacked on the same rectangle, and content_ records which
 * one is current, or that only the paper shows. content_ is updated before the fades start, and
 * the end of the deck's fade reads it again, since the choice may have changed in the meantime.
 * Toasts run separately: toast_ points at the current one only, while those sent away finish under
 * their own animations.
 */
#include "KeltoApp/Canvas/CanvasArea.hpp"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <cmath>

#include "KeltoApp/Canvas/EmptyDeck.hpp"
#include "KeltoApp/Canvas/ImageMemory.hpp"
#include "KeltoApp/Canvas/LooksView.hpp"
#include "KeltoApp/Canvas/OverviewStrip.hpp"
#include "KeltoApp/Canvas/SlideStage.hpp"
#include "KeltoApp/Canvas/ToastView.hpp"
#include "KeltoApp/UIKit/Anim.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {

namespace {

// Fades the widget by an opacity effect that goes once it is opaque again:
// an effect left on would render the whole subtree off screen every time.
void setFade(QWidget& widget, double opacity) {
    if (opacity >= 1) {
        widget.setGraphicsEffect(nullptr);
        return;
    }
    // A widget holds one graphics effect at a time, so the frames of a fade share the one
    // installed by the first frame. Clearing it above deletes it, and the next fade makes another.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(&widget);
        widget.setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

}  // namespace

// A selected creative keeps the pane from being an empty deck even when the project has no slides.
// The overview and looks modes come before the selection; in slide mode, slides without a
// selection give plain paper.
CanvasArea::Content CanvasArea::choose(const ProjectModel& model) {
    if (model.project().slides.empty() && !model.selectedCreative()) {
        return Content::emptyDeck;
    }
    switch (model.mode()) {
        case ProjectModel::Mode::overview:
            return Content::overview;
        case ProjectModel::Mode::looks:
            return Content::looks;
        case ProjectModel::Mode::slide:
            break;
    }
    return model.selectedSlide() || model.selectedCreative() ? Content::stage : Content::paper;
}

CanvasArea::CanvasArea(ModelBridge& bridge, Runtime& runtime, RenderService& service,
                       QWidget* parent)
    : QWidget(parent), bridge_(bridge), runtime_(runtime) {
    // Each view is hidden by hand because content_ starts as paper: if paper is also the first
    // choice, showContent returns early and would hide nothing.
    setObjectName(QStringLiteral("canvasArea"));
    emptyDeck_ = new EmptyDeck(bridge, this);
    emptyDeck_->hide();
    overview_ = new OverviewStrip(bridge, runtime, service, ImageMemory::shared(), this);
    overview_->hide();
    looks_ = new LooksView(bridge, runtime, service, ImageMemory::shared(), this);
    looks_->hide();
    stage_ = new SlideStage(bridge, runtime, service, this);
    stage_->hide();
    hadSlides_ = !bridge_.model().project().slides.empty();
    connect(&bridge_, &ModelBridge::fieldChanged, this, &CanvasArea::fieldChanged);
    // Brings up what the model already holds, without a fade, as the connection above only reports
    // later changes.
    showContent(std::nullopt, false);
    showToast();
}

CanvasArea::~CanvasArea() = default;

QWidget* CanvasArea::widgetFor(Content content) const {
    switch (content) {
        case Content::emptyDeck:
            return emptyDeck_;
        case Content::overview:
            return overview_;
        case Content::looks:
            return looks_;
        case Content::stage:
            return stage_;
        case Content::paper:
            return nullptr;
    }
    return nullptr;
}

void CanvasArea::fieldChanged(Field field) {
    switch (field) {
        case Field::toast:
            showToast();
            break;
        case Field::mode:
            showContent(switchSeconds, true);
            break;
        case Field::project: {
            // The change counts in both directions: going from 0 slides to 1 or from 1 to 0 fades,
            // while going from 1 to 2 switches without a fade.
            const bool hasSlides = !bridge_.model().project().slides.empty();
            const bool emptied = hasSlides != hadSlides_;
            hadSlides_ = hasSlides;
            showContent(emptied ? std::optional(switchSeconds) : std::nullopt, false);
            break;
        }
        case Field::selection:
            showContent(std::nullopt, false);
            break;
        default:
            break;
    }
}

// Without fadeSeconds the switch is immediate, and easeInOut then has no effect.
void CanvasArea::showContent(std::optional<double> fadeSeconds, bool easeInOut) {
    const ProjectModel& model = bridge_.model();
    const Content chosen = choose(model);
    // This comes before the early return below, because selecting another slide keeps the content
    // at stage but must still hand over the new id. A slide wins over a creative, and
    // creative->id() needs no check: choose gives stage only when one of the two is selected.
    if (chosen == Content::stage) {
        const std::optional<Slide> slide = model.selectedSlide();
        const std::optional<Creative> creative = model.selectedCreative();
        stage_->setSlide(slide ? slide->id : creative->id());
    }
    if (chosen == content_) {
        return;
    }
    // Has to be read before content_ is overwritten on the next line.
    const bool deckLeaves = content_ == Content::emptyDeck && fadeSeconds;
    content_ = chosen;
    for (QWidget* widget : {static_cast<QWidget*>(emptyDeck_), static_cast<QWidget*>(overview_),
                            static_cast<QWidget*>(looks_), static_cast<QWidget*>(stage_)}) {
        // For paper, widgetFor gives null, which matches none of the four, so they all hide.
        widget->setVisible(widget == widgetFor(chosen));
    }
    // Runs after the loop, which has just hidden the deck; fadeDeckOut shows it again for the
    // length of its fade. In the other direction, a deck chosen again while leaving drops that
    // fade and takes clicks again.
    if (deckLeaves) {
        fadeDeckOut(*fadeSeconds);
    } else if (chosen == Content::emptyDeck && deckLeaving_) {
        deckLeaving_.reset();
        emptyDeck_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
    QWidget* shown = widgetFor(chosen);
    if (shown == nullptr) {
        switching_.reset();
        return;
    }
    shown->setGeometry(rect());
    // fadeDeckOut may have raised the deck above its siblings, so the toast goes back on top
    // afterwards.
    if (toast_) {
        toast_->raise();
    }
    if (!fadeSeconds) {
        switching_.reset();
        setFade(*shown, 1);
        return;
    }
    const Anim::Curve curve =
        easeInOut ? Anim::Curve::easeInOut(*fadeSeconds) : Anim::Curve::easeOut(*fadeSeconds);
    // The guarded pointer turns null if the view is destroyed before the last frame. Reaching
    // opacity 1 also removes the effect, through setFade.
    QPointer<QWidget> target(shown);
    switching_ = Anim::fade(runtime_, curve, 0, 1, [target](double opacity) {
        if (target) {
            setFade(*target, opacity);
        }
    });
}

void CanvasArea::fadeDeckOut(double seconds) {
    // The prompt fades out over what takes its place, taking no clicks.
    emptyDeck_->show();
    // The new view covers the same rectangle, so the deck has to lie above it for its fade to be
    // seen.
    emptyDeck_->raise();
    emptyDeck_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    QPointer<EmptyDeck> deck(emptyDeck_);
    deckLeaving_ = Anim::fade(
        runtime_, Anim::Curve::easeOut(seconds), 1, 0,
        [deck](double opacity) {
            if (deck) {
                setFade(*deck, std::max(opacity, 0.0));
            }
        },
        [this, deck] {
            // The deck may have become the content again by the time the fade ends, and then it
            // must stay visible. Opacity and mouse handling are restored either way, so that its
            // next showing starts opaque and clickable.
            if (deck && content_ != Content::emptyDeck) {
                deck->hide();
            }
            if (deck) {
                setFade(*deck, 1);
                deck->setAttribute(Qt::WA_TransparentForMouseEvents, false);
            }
        });
}

// In an 800 by 600 pane, a 300 by 60 toast goes to x = 250 and y = 518 plus the shadow's room.
QPoint CanvasArea::toastPlace(const ToastView& toast) const {
    // The capsule, not its shadow, sits `toastLift` above the edge.
    return {static_cast<int>(std::lround((width() - toast.width()) / 2.0)),
            static_cast<int>(
                std::lround(height() - toastLift - toast.height() + ToastView::shadowRoom))};
}

// Brings the toast on screen in line with the model's and can be called at any time: the same id
// changes nothing, a different one replaces the toast, and none sends it away.
void CanvasArea::showToast() {
    const std::optional<ProjectModel::Toast>& wanted = bridge_.model().toast();
    if (toast_ && wanted && toast_->toast().id == wanted->id) {
        return;
    }
    // A toast read under the pointer stays until the pointer leaves it.
    if (toast_ && !wanted && toast_->holdsPointer()) {
        return;
    }
    if (toast_) {
        // The old toast leaves downward while fading, even while a new one
        // comes in.
        ToastView* leaving = toast_.data();
        const QPoint from = leaving->pos();
        // At this height the toast's top edge meets the pane's bottom edge, so it ends fully out
        // of view.
        const QPoint to(from.x(), height());
        QPointer<ToastView> guarded(leaving);
        toastsOut_.push_back(Anim::run(
            runtime_, Anim::Curve::spring(toastResponse),
            [guarded, from, to](double progress) {
                if (guarded) {
                    guarded->move(from + (to - from) * progress);
                    // A spring may carry progress past 1, where 1 - progress would be negative.
                    setFade(*guarded, std::max(0.0, 1 - progress));
                }
            },
            [guarded] {
                if (guarded) {
                    guarded->hide();
                    guarded->deleteLater();
                }
            }));
        // Finished exits are dropped here, when the next toast leaves, rather than from within
        // their own end callbacks.
        std::erase_if(toastsOut_, [](const auto& anim) { return !anim->isRunning(); });
        // From here on the leaving view is no longer the current toast, so its reshaped and
        // pointerLeft signals fail the comparison with toast_ and are ignored.
        toast_.clear();
    }
    if (!wanted) {
        // The entrance belonged to the toast just sent out, so it is dropped too.
        toastIn_.reset();
        return;
    }
    auto* view = new ToastView(*wanted, this);
    // Leaves 24 points on each side but never asks for less than 120: a pane 800 wide gives 752,
    // one 150 wide gives 120 rather than 102.
    view->fitWithin(std::max(120.0, width() - 48.0));
    toast_ = view;
    // Its whole text grows it upwards from where it sits.
    connect(view, &ToastView::reshaped, this, [this, view] {
        // While the entrance runs, it sets the position itself.
        if (toast_ == view && !(toastIn_ && toastIn_->isRunning())) {
            view->move(toastPlace(*view));
        }
    });
    // Catches up on a dismissal that was put off while the pointer held the toast. If the model
    // still wants this toast, the id check makes the call do nothing.
    connect(view, &ToastView::pointerLeft, this, [this, view] {
        if (toast_ == view) {
            showToast();
        }
    });
    // Must follow fitWithin, because the place depends on the toast's size.
    const QPoint to = toastPlace(*view);
    const QPoint from(to.x(), height());
    view->move(from);
    view->show();
    view->raise();
    QPointer<ToastView> guarded(view);
    toastIn_ = Anim::run(runtime_, Anim::Curve::spring(toastResponse),
                         [guarded, from, to](double progress) {
                             if (guarded) {
                                 guarded->move(from + (to - from) * progress);
                                 setFade(*guarded, progress);
                             }
                         });
}

void CanvasArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Brand::paper().resolved(palette()));
}

void CanvasArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Hidden views are resized too, so they already have the pane's size when they are shown.
    for (QWidget* widget : {static_cast<QWidget*>(emptyDeck_), static_cast<QWidget*>(overview_),
                            static_cast<QWidget*>(looks_), static_cast<QWidget*>(stage_)}) {
        widget->setGeometry(rect());
    }
    if (toast_ && !(toastIn_ && toastIn_->isRunning())) {
        toast_->fitWithin(std::max(120.0, width() - 48.0));
        toast_->move(toastPlace(*toast_));
    }
}

}  // namespace kelto::app
