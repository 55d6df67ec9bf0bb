/*
 * Passes the view's touch callbacks on to its pan recognizers in the order they were added, and
 * lets any recognizer claim a touch through shouldCaptureTouch before the base view decides.
 * Recognizers learn their view when added and lose it when removed.
 */
#include "kit/ui/GestureHostView.h"

#include "kit/ui/PanGestureRecognizer.h"

#include <algorithm>

namespace kit {

std::shared_ptr<GestureHostView> GestureHostView::make(const Rect& frame)
{
    auto view = create<GestureHostView>();
    view->initFrame(frame);
    return view;
}

void GestureHostView::addGestureRecognizer(const std::shared_ptr<PanGestureRecognizer>& recognizer)
{
    // Null recognizers and ones already added are ignored, so each recognizer appears at most once
    // and is told its view once.
    if (!recognizer || std::find(m_recognizers.begin(), m_recognizers.end(), recognizer) != m_recognizers.end())
        return;
    recognizer->setView(std::static_pointer_cast<View>(shared_from_this()));
    m_recognizers.push_back(recognizer);
}

void GestureHostView::removeGestureRecognizer(const std::shared_ptr<PanGestureRecognizer>& recognizer)
{
    std::erase(m_recognizers, recognizer);
    if (recognizer)
        recognizer->setView({});
}

bool GestureHostView::shouldCaptureTouch(const Touch& touch)
{
    // Each loop walks a copy of the list, so a recognizer that adds or removes recognizers from
    // inside its callback does not disturb the iteration in progress.
    for (const auto& r : std::vector(m_recognizers))
        if (r->shouldCapture(touch))
            return true;
    return View::shouldCaptureTouch(touch);
}

void GestureHostView::touchesBegan(const TouchSet& touches, const Event& event)
{
    for (const auto& r : std::vector(m_recognizers))
        r->touchesBegan(touches, event);
}

void GestureHostView::touchesMoved(const TouchSet& touches, const Event& event)
{
    for (const auto& r : std::vector(m_recognizers))
        r->touchesMoved(touches, event);
}

void GestureHostView::touchesEnded(const TouchSet& touches, const Event& event)
{
    for (const auto& r : std::vector(m_recognizers))
        r->touchesEnded(touches, event);
}

void GestureHostView::touchesCancelled(const TouchSet& touches, const Event& event)
{
    for (const auto& r : std::vector(m_recognizers))
        r->touchesCancelled(touches, event);
}

} // namespace kit
