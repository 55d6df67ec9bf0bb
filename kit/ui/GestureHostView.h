#pragma once

#include "kit/ui/View.h"

#include <memory>
#include <vector>

namespace kit {

class PanGestureRecognizer;

// A view whose pan recognizers see the touches of its whole subtree: touches
// that start on it directly, and drags that start on a subview once a
// recognizer decides to begin (the subview's touch is then cancelled).
class GestureHostView : public View {
public:
    static std::shared_ptr<GestureHostView> make(const Rect& frame = {});

    void addGestureRecognizer(const std::shared_ptr<PanGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<PanGestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<PanGestureRecognizer>>& gestureRecognizers() const { return m_recognizers; }

    bool shouldCaptureTouch(const Touch& touch) override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

protected:
    GestureHostView() = default;

private:
    std::vector<std::shared_ptr<PanGestureRecognizer>> m_recognizers;
};

} // namespace kit
