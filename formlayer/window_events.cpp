/*
 * Gives the windows three events that Qt lacks. An application-wide event filter turns
 * WindowActivate into a handler call, and the focusChanged signal turns focus moves into exit
 * handlers. A one-shot filter resizes a window once its frame is known. Each helper is a child of
 * its window and dies with it.
 */
#include "window_events.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWindow>

#include "exception_display.h"

namespace ostrane {

ActivationTracker::ActivationTracker(QWidget& window, std::function<void()> handler)
    : QObject(&window), window_(window), handler_(std::move(handler)) {
    // Installed on the application rather than on the window, so the activation of any of the
    // program's windows updates lastActive_.
    qApp->installEventFilter(this);
}

bool ActivationTracker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::WindowActivate) {
        return false;
    }
    auto* activated = qobject_cast<QWidget*>(watched);
    // Skipped windows leave lastActive_ untouched, so closing a message box over the window does
    // not look like a return.
    if (activated == nullptr || !activated->isWindow() || qobject_cast<QDialog*>(activated) ||
        activated->testAttribute(Qt::WA_ShowWithoutActivating)) {
        return false;
    }
    // At first showing lastActive_ is null, so this holds; after main, then another window W, then
    // main again, lastActive_ is W and it holds; a destroyed W turns lastActive_ to null.
    const bool cameBack = activated == &window_ && lastActive_ != &window_;
    lastActive_ = activated;
    if (cameBack) {
        RunHandler(handler_);
    }
    // The filter only watches; every event goes on to its receiver.
    return false;
}

FocusExitTracker::FocusExitTracker(QWidget& window) : QObject(&window), window_(window) {
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { FocusChanged(now); });
}

void FocusExitTracker::SetExitHandler(QWidget& control, std::function<void()> handler) {
    handlers_.emplace_back(&control, std::move(handler));
}

void FocusExitTracker::FocusChanged(QWidget* now) {
    // A null `now` (the window deactivated) or another window leaves current_ as it was, so the
    // next control of this window still counts as leaving the old one.
    if (now == nullptr || now->window() != &window_ || now == current_) {
        return;
    }
    QWidget* const left = current_;
    current_ = now;
    // Every handler registered for the control runs, in registration order.
    for (const auto& [control, handler] : handlers_) {
        if (control == left) {
            RunHandler(handler);
        }
    }
}

namespace {

// Sizes the client once the frame is known, then lets the user resize freely.
class FrameFitter final : public QObject {
public:
    FrameFitter(QWidget& window, const QRect& outer)
        : QObject(&window), window_(window), outer_(outer) {
        window_.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Move:
            case QEvent::Resize:
                Fit();
                break;
            default:
                break;
        }
        return false;
    }

private:
    void Fit() {
        const QWindow* handle = window_.windowHandle();
        const QMargins frame = handle != nullptr ? handle->frameMargins() : QMargins();
        // No margins yet means the window is not framed, so the later Show, Move or Resize events
        // try again.
        if (frame.isNull()) {
            return;
        }
        // The filter is removed first, so the resize and move below do not call Fit again;
        // deleteLater is used because this object is still running in its own eventFilter.
        window_.removeEventFilter(this);
        // For example, an outer 800x600 with a frame of 8 at the sides, 31 at the top and 8 at the
        // bottom gives a client of 784x561.
        window_.resize(outer_.size().shrunkBy(frame));
        window_.move(outer_.topLeft());
        deleteLater();
    }

    QWidget& window_;
    QRect outer_;
};

}  // namespace

void SetOuterGeometry(QWidget& window, const QRect& outer) {
    window.move(outer.topLeft());
    window.resize(outer.size());
    new FrameFitter(window, outer);
}

}  // namespace ostrane
