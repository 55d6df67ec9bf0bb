/*
 * Fetches pictures for the rich-text renderer's lazy image views through ZFAPIManager, and so
 * through its image URL cache, instead of a plain request. loadImageAtURL first announces the
 * start, then replays the fetched answer through the base class's loading callbacks, or reports
 * the error through didFail.
 */
#include "app/feeds/remoteimage/ZFDTLazyImageView.h"

#include "app/feeds/ZFAPIManager.h"

std::shared_ptr<ZFDTLazyImageView> ZFDTLazyImageView::make(const kit::Rect& frame)
{
    auto view = create<ZFDTLazyImageView>();
    view->setFrame(frame);
    return view;
}

void ZFDTLazyImageView::loadImageAtURL(const kit::URL& url)
{
    postWillStartDownload();
    // The callback holds only a weak pointer, so a pending fetch never keeps the view alive; if
    // the view is gone when the answer arrives, the answer is dropped.
    std::weak_ptr<ZFDTLazyImageView> weak = std::static_pointer_cast<ZFDTLazyImageView>(shared_from_this());
    // The answer comes on the main thread when fetched and on a global queue
    // when the URL cache has it; the renderer's callbacks take either.
    ZFAPIManager::sharedInstance()->getImageAtURL(url,
                                                  [weak](std::shared_ptr<kit::Image>, std::optional<std::string> data,
                                                         std::optional<kit::Error> error, bool) {
                                                      auto self = weak.lock();
                                                      if (!self)
                                                          return;
                                                      if (error) {
                                                          self->didFail(*error);
                                                          return;
                                                      }
                                                      // The renderer expects response, data and finish in
                                                      // that order; there is no response object to pass,
                                                      // missing data becomes an empty string, and the
                                                      // decoded image and the flag are not used.
                                                      self->didReceiveResponse(std::nullopt);
                                                      self->didReceiveData(data.value_or(std::string()));
                                                      self->didFinishLoading();
                                                  });
}
