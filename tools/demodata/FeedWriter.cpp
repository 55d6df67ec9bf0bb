/*
 * Turns DemoEntry lists into Atom XML text, one <entry> per element in the given order. Each link
 * and each content body gets the host placeholder replaced by the given host before it is escaped.
 * Optional parts such as the id, the deletion time, the category and the content are written only
 * when set.
 */
#include "tools/demodata/FeedWriter.h"

#include "tools/demodata/DemoContent.h"

namespace zorvane::demo {

namespace {

// Replaces every placeholder occurrence. Moving pos past the inserted host means text inside the
// host is never scanned again, so a host that contains the placeholder cannot loop forever.
std::string withHost(std::string text, std::string_view host)
{
    std::size_t pos = 0;
    while ((pos = text.find(DemoContent::kHost, pos)) != std::string::npos) {
        text.replace(pos, DemoContent::kHost.size(), host);
        pos += host.size();
    }
    return text;
}

} // namespace

// Escapes one character at a time, so an "&" it adds is never escaped twice; apostrophes stay as
// they are, because every attribute is written in double quotes.
std::string FeedWriter::escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string FeedWriter::write(const std::vector<DemoEntry>& entries, std::string_view host, std::string_view selfPath)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n";
    out += "  <title>Zorvane</title>\n";
    // The self link is written only when a path is given, and it is built from the same host used
    // for substitution.
    if (!selfPath.empty())
        out += "  <link rel=\"self\" href=\"" + escape("http://" + std::string(host) + std::string(selfPath))
            + "\"/>\n";
    for (const DemoEntry& e : entries) {
        out += "  <entry>\n";
        // An entry without an id, such as the stray comic, is written with no <id> element.
        if (e.id)
            out += "    <id>" + escape(*e.id) + "</id>\n";
        out += "    <updated>" + DemoContent::formatDate(e.updated) + "</updated>\n";
        out += "    <created>" + DemoContent::formatDate(e.created) + "</created>\n";
        if (e.deleted)
            out += "    <deleted_date>" + DemoContent::formatDate(*e.deleted) + "</deleted_date>\n";
        out += "    <title>" + escape(e.title) + "</title>\n";
        if (!e.category.empty())
            out += "    <category term=\"" + escape(e.category) + "\"/>\n";
        for (const DemoLink& link : e.links)
            out += "    <link rel=\"" + escape(link.rel) + "\" href=\"" + escape(withHost(link.href, host)) + "\"/>\n";
        if (!e.content.empty())
            out += "    <content type=\"html\">" + escape(withHost(e.content, host)) + "</content>\n";
        for (const std::string& author : e.authors)
            out += "    <author><name>" + escape(author) + "</name></author>\n";
        out += "  </entry>\n";
    }
    out += "</feed>\n";
    return out;
}

} // namespace zorvane::demo
