/*
 * Builds a sharing screen for any service that has a share-address template. Posting fills the
 * template's {text} and {url} placeholders with the percent-encoded text and first link, opens the
 * result through the application, and finishes. Templates live in a process-wide map, copied from
 * fixed defaults and restored to them by a process reset; setShareAddressTemplate can change or
 * add entries. The setters store text, images and links and refresh the view once loadView has
 * made it, and only the first image is shown. finish marks the screen finished, dismisses it when
 * presented, and then calls the completion.
 */
#include "kit/sharing/SocialComposer.h"

#include "kit/foundation/ProcessState.h"
#include "kit/foundation/Strings.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <QByteArray>

#include <map>

namespace kit {

namespace {
const std::map<SocialComposer::Service, std::string> kAddressTemplates {
    { SocialComposer::Service::Facebook, "https://www.facebook.com/sharer/sharer.php?u={url}" },
    { SocialComposer::Service::Twitter, "https://twitter.com/intent/tweet?text={text}&url={url}" },
};

std::map<SocialComposer::Service, std::string>& addressTemplates()
{
    // The map is a mutable copy, so replaced templates can be put back from kAddressTemplates.
    static std::map<SocialComposer::Service, std::string> templates = kAddressTemplates;
    return templates;
}

const ProcessStateReset g_reset_templates { ResetOrder::Services, [] { addressTemplates() = kAddressTemplates; } };

// Every byte but the unreserved ones escaped, so text and link stay inside
// their query parameter.
std::string escapeComponent(const std::string& text)
{
    // toPercentEncoding leaves only letters, digits and "-._~" as they are: "a b&c" becomes
    // "a%20b%26c".
    return QByteArray::fromStdString(text).toPercentEncoding().toStdString();
}

} // namespace

std::shared_ptr<SocialComposer> SocialComposer::composeViewControllerForServiceType(Service service)
{
    // A service without a template gets no screen.
    if (!addressTemplates().count(service))
        return nullptr;
    return ViewController::make<SocialComposer>(service);
}

std::string SocialComposer::shareAddressTemplate(Service service)
{
    auto found = addressTemplates().find(service);
    return found == addressTemplates().end() ? std::string() : found->second;
}

void SocialComposer::setShareAddressTemplate(Service service, std::string addressTemplate)
{
    addressTemplates()[service] = std::move(addressTemplate);
}

std::string SocialComposer::serviceName(Service service)
{
    return service == Service::Facebook ? "Facebook" : "Twitter";
}

// Always succeeds; the text is kept whether or not the view is loaded.
bool SocialComposer::setInitialText(std::string text)
{
    m_text = std::move(text);
    refresh();
    return true;
}

bool SocialComposer::addImage(std::shared_ptr<Image> image)
{
    if (!image)
        return false;
    m_images.push_back(std::move(image));
    refresh();
    return true;
}

bool SocialComposer::addURL(const URL& url)
{
    m_urls.push_back(url);
    refresh();
    return true;
}

std::string SocialComposer::shareAddress() const
{
    std::string address = shareAddressTemplate(m_service);
    // With text "hi there" and no links, {text} becomes "hi%20there" and {url} becomes empty.
    address = replaceAll(std::move(address), "{text}", escapeComponent(m_text));
    address = replaceAll(std::move(address), "{url}",
                         escapeComponent(m_urls.empty() ? std::string() : m_urls.front().absoluteString()));
    return address;
}

void SocialComposer::post()
{
    if (isFinished())
        return;
    // Without a shared application nothing opens, but the screen still finishes as Done.
    if (auto application = Application::shared())
        application->openURL(shareAddress());
    finish(Result::Done);
}

void SocialComposer::cancel()
{
    if (!isFinished())
        finish(Result::Cancelled);
}

void SocialComposer::finish(Result result)
{
    setFinished();
    // The completion is copied before the dismissal, so it is still held when called afterwards.
    auto completion = m_completion;
    if (presentingViewController())
        dismissViewController(true);
    if (completion)
        completion(result);
}

void SocialComposer::loadView()
{
    auto root = makeSheet("Post");
    m_service_label = Label::make();
    m_service_label->setFont(Font::boldSystemFont(17));
    m_service_label->setTextAlignment(TextAlignment::Center);
    m_service_label->setText(serviceName(m_service));
    m_text_label = Label::make();
    m_text_label->setNumberOfLines(0);
    m_image_view = ImageView::make();
    m_image_view->setContentMode(ContentMode::ScaleAspectFit);
    for (auto v : std::initializer_list<std::shared_ptr<View>> { m_service_label, cancelButton(), postButton(),
                                                                 m_text_label, m_image_view })
        root->addSubview(v);
    setView(root);
    refresh();
}

void SocialComposer::viewWillLayoutSubviews()
{
    ComposeSheetController::viewWillLayoutSubviews();
    const Rect b = view()->bounds();
    const double width = std::max(0.0, b.width() - 2 * kMargin);
    const double bar = layoutBar();
    // The service label is centred between the buttons: in a view 320 wide it sits at x 80 and is
    // 160 wide.
    m_service_label->setFrame({ kButtonWidth, bar, std::max(0.0, b.width() - 2 * kButtonWidth), kBarHeight });
    const Size text = m_text_label->sizeThatFits({ width, b.height() });
    m_text_label->setFrame({ kMargin, bar + kBarHeight + 8, width, text.height });
    // The text starts 8 below the bar and the image 8 below the text's bottom. Its height is
    // capped at the width, so it is at most square, and at the space left above the bottom margin,
    // never below zero.
    const double top = bar + kBarHeight + 16 + text.height;
    m_image_view->setFrame({ kMargin, top, width, std::max(0.0, std::min(width, b.height() - top - kMargin)) });
}

void SocialComposer::refresh()
{
    if (!m_text_label)
        return;
    std::string text = m_text;
    // Every link is shown on its own line, but only the first goes into the share address.
    for (const auto& url : m_urls)
        text += "\n" + url.absoluteString();
    m_text_label->setText(text);
    m_image_view->setImage(m_images.empty() ? nullptr : m_images.front());
    view()->setNeedsLayout();
}

} // namespace kit
