#include "kit/supportdesk/SupportArticleViewController.h"

#include "kit/richtext/HTMLReader.h"
#include "kit/richtext/RichTextView.h"
#include "kit/ui/NavigationItem.h"

#include <QString>

namespace kit {

std::shared_ptr<SupportArticleViewController> SupportArticleViewController::make(SupportArticle article)
{
    return ViewController::make<SupportArticleViewController>(std::move(article));
}

SupportArticleViewController::SupportArticleViewController(SupportArticle article) : m_article(std::move(article))
{
}

std::string SupportArticleViewController::HTMLForArticle(const SupportArticle& article)
{
    auto escaped = [](const std::string& text) {
        QString html = QString::fromStdString(text).toHtmlEscaped();
        html.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
        return html.toStdString();
    };
    return "<style type='text/css'>p { font-family: 'Avenir Next'; font-size: 15px; }"
           " h2 { font-family: 'Avenir Next'; font-size: 20px; }</style>"
           "<h2>"
        + escaped(article.title) + "</h2><p>" + escaped(article.body) + "</p>";
}

void SupportArticleViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    navigationItem()->setTitle(m_article.title);
    m_text_view = RichTextView::make(view()->bounds());
    m_text_view->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    m_text_view->setContentInset({ 10, 16, 10, 16 });
    m_text_view->setAttributedString(HTMLReader::read(HTMLForArticle(m_article)));
    view()->addSubview(m_text_view);
}

} // namespace kit
