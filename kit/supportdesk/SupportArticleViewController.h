#pragma once

#include "kit/supportdesk/SupportDeskClient.h"
#include "kit/ui/ViewController.h"

namespace kit {

class RichTextView;

// One help article of the support desk: its title and text, scrolling.
class SupportArticleViewController : public ViewController {
public:
    static std::shared_ptr<SupportArticleViewController> make(SupportArticle article);

    const SupportArticle& article() const { return m_article; }
    const std::shared_ptr<RichTextView>& textView() const { return m_text_view; }
    // The page's HTML: the desk's texts are plain, so they are escaped.
    static std::string HTMLForArticle(const SupportArticle& article);

protected:
    explicit SupportArticleViewController(SupportArticle article);
    void viewDidLoad() override;

private:
    SupportArticle m_article;
    std::shared_ptr<RichTextView> m_text_view;
};

} // namespace kit
