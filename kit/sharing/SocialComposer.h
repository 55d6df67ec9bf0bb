#pragma once

#include "kit/foundation/URL.h"
#include "kit/graphics/Image.h"
#include "kit/sharing/ComposeSheetController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class Button;
class ImageView;
class Label;

// A post for a social network, shown to the person with Cancel and Post.
// Post opens the network's web share address in the desktop browser
// (through Application::openURL) with the text and the first link filled
// in; a web share address carries no picture, so the image is shown here
// only. Each network's address is a setting.
class SocialComposer : public ComposeSheetController {
public:
    enum class Service { Facebook, Twitter };
    enum class Result { Cancelled, Done };
    using CompletionHandler = std::function<void(Result result)>;

    // Nothing when the service is unknown.
    static std::shared_ptr<SocialComposer> composeViewControllerForServiceType(Service service);
    // The web share address of the service, with "{text}" and "{url}" in
    // place of the escaped text and link.
    static std::string shareAddressTemplate(Service service);
    static void setShareAddressTemplate(Service service, std::string addressTemplate);
    static std::string serviceName(Service service);

    Service service() const { return m_service; }
    bool setInitialText(std::string text);
    bool addImage(std::shared_ptr<Image> image);
    bool addURL(const URL& url);
    const std::string& initialText() const { return m_text; }
    const std::vector<std::shared_ptr<Image>>& images() const { return m_images; }
    const std::vector<URL>& urls() const { return m_urls; }
    void setCompletionHandler(CompletionHandler handler) { m_completion = std::move(handler); }

    // The address Post opens.
    std::string shareAddress() const;

    // The buttons' actions: each dismisses the composer, then tells the
    // completion handler.
    void post();
    void cancel() override;

    const std::shared_ptr<Button>& postButton() const { return actionButton(); }

protected:
    explicit SocialComposer(Service service) : m_service(service) { }
    void loadView() override;
    void viewWillLayoutSubviews() override;
    void performAction() override { post(); }

private:
    void refresh();
    void finish(Result result);

    Service m_service;
    std::string m_text;
    std::vector<std::shared_ptr<Image>> m_images;
    std::vector<URL> m_urls;
    CompletionHandler m_completion;
    std::shared_ptr<Label> m_service_label;
    std::shared_ptr<Label> m_text_label;
    std::shared_ptr<ImageView> m_image_view;
};

} // namespace kit
