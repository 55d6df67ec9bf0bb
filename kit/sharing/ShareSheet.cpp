/*
 * Offers an image and optional text as action sheet choices, and carries out the one chosen. make
 * keeps the text only when it is non-empty, activities() derives the list to show, and showInView
 * builds the ActionSheet, holding a strong reference to itself while the sheet is visible. When
 * the sheet closes, didDismissWithButtonIndex maps the pressed button's title back to an activity,
 * runs it through perform(), shows an alert for a save, and calls the completion. Save Image
 * writes a new PNG in picturesDirectory(), whose test override a process reset clears.
 */
#include "kit/sharing/ShareSheet.h"

#include "kit/foundation/Bundle.h"
#include "kit/foundation/ProcessState.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/View.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace kit {

namespace {
std::optional<std::filesystem::path>& picturesOverride()
{
    static std::optional<std::filesystem::path> directory;
    return directory;
}

const ProcessStateReset g_reset_pictures_folder { ResetOrder::Services, [] { picturesOverride().reset(); } };

QClipboard* clipboard()
{
    // There is a clipboard only when the running app is a QGuiApplication; otherwise this is null
    // and both copy activities return false.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// Writes a new file only: an existing file or a link in its place makes it
// fail rather than be overwritten or followed.
bool writeNewFile(const std::filesystem::path& path, const std::string& bytes, bool& exists)
{
    exists = false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        // EEXIST tells the caller the name is taken so it can try the next one; any other error
        // stops the save.
        exists = errno == EEXIST;
        return false;
    }
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        // A write interrupted by a signal is retried. Any other failure, or zero bytes written,
        // removes the partial file so no truncated PNG is left.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            return false;
        }
        written += size_t(n);
    }
    return ::close(fd) == 0;
}
} // namespace

std::shared_ptr<ShareSheet> ShareSheet::make(std::shared_ptr<Image> image, std::optional<std::string> text)
{
    std::shared_ptr<ShareSheet> sheet(new ShareSheet);
    sheet->m_image = std::move(image);
    // Empty text counts as none, so Copy Text is not offered.
    if (text && !text->empty())
        sheet->m_text = std::move(text);
    return sheet;
}

std::vector<ShareSheet::Activity> ShareSheet::activities() const
{
    std::vector<Activity> list;
    if (m_image) {
        list.push_back(Activity::CopyImage);
        list.push_back(Activity::SaveImage);
    }
    if (m_text)
        list.push_back(Activity::CopyText);
    return list;
}

std::string ShareSheet::titleForActivity(Activity activity)
{
    switch (activity) {
    case Activity::CopyImage: return "Copy Image";
    case Activity::SaveImage: return "Save Image";
    case Activity::CopyText: return "Copy Text";
    }
    // Reached only for a value outside the enum.
    return {};
}

void ShareSheet::showInView(const std::shared_ptr<View>& view)
{
    m_shown = activities();
    // With nothing to offer or no view, no sheet is made and the completion is not called.
    if (m_shown.empty() || !view)
        return;
    std::vector<std::string> titles;
    for (auto activity : m_shown)
        titles.push_back(titleForActivity(activity));
    m_sheet = ActionSheet::make(std::nullopt, weak_from_this(), std::string(kCancelTitle), std::nullopt, titles);
    // The sheet gets only a weak reference to this object, so this self-reference keeps it alive
    // until the dismissal arrives.
    m_keep_alive = shared_from_this();
    m_sheet->showInView(view);
    // A sheet that never became visible sends no dismissal, so nothing else would release the
    // self-reference.
    if (!m_sheet->isVisible())
        m_keep_alive.reset();
}

void ShareSheet::didDismissWithButtonIndex(ActionSheet& sheet, long buttonIndex)
{
    // Moving the self-reference into a local keeps this object alive to the end of the method,
    // even when the caller held no other reference.
    auto keep = std::move(m_keep_alive);
    std::optional<Activity> chosen;
    // The other buttons follow the cancel button's title in the order given.
    for (size_t i = 0; i < m_shown.size(); ++i)
        if (sheet.buttonTitleAtIndex(buttonIndex) == titleForActivity(m_shown[i])
            && buttonIndex != sheet.cancelButtonIndex())
            chosen = m_shown[i];
    // A cancel, or a title that matches no shown activity, reports no activity and false.
    if (!chosen) {
        finish(std::nullopt, false);
        return;
    }
    const bool done = perform(*chosen);
    // A file appears somewhere the person did not pick: say where.
    if (*chosen == Activity::SaveImage) {
        // On failure, the alert shows the folder the save tried.
        if (done && m_saved_path)
            AlertView::make(kSavedTitle, m_saved_path->string(), {}, std::string("OK"))->show();
        else
            AlertView::make(kNotSavedTitle, picturesDirectory().string(), {}, std::string("OK"))->show();
    }
    finish(chosen, done);
}

bool ShareSheet::perform(Activity activity)
{
    switch (activity) {
    case Activity::CopyImage:
        if (auto* board = clipboard(); board && m_image) {
            board->setImage(m_image->qimage());
            return true;
        }
        return false;
    case Activity::SaveImage: return saveImage();
    case Activity::CopyText:
        if (auto* board = clipboard(); board && m_text) {
            board->setText(QString::fromStdString(*m_text));
            return true;
        }
        return false;
    }
    return false;
}

std::filesystem::path ShareSheet::picturesDirectory()
{
    if (picturesOverride())
        return *picturesOverride();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty())
        return pictures.toStdString();
    const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    return std::filesystem::path(home.toStdString()) / "Pictures";
}

void ShareSheet::setPicturesDirectory(std::optional<std::filesystem::path> directory)
{
    picturesOverride() = std::move(directory);
}

bool ShareSheet::saveImage()
{
    if (!m_image)
        return false;
    const std::string png = m_image->pngData();
    if (png.empty())
        return false;
    const auto directory = picturesDirectory();
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error)
        return false;
    // Named after the moment, as screenshots are; a number follows when
    // that name is taken.
    const std::string stem = Bundle::main().name() + " "
        + QDateTime::currentDateTime().toString("yyyy-MM-dd 'at' HH.mm.ss").toStdString();
    // n 1 gives "<stem>.png", n 2 gives "<stem> 2.png", and so on up to "<stem> 999.png". Any
    // failure other than a taken name stops at once.
    for (int n = 1; n < 1000; ++n) {
        const auto path = directory / (n == 1 ? stem + ".png" : stem + " " + std::to_string(n) + ".png");
        bool exists = false;
        if (writeNewFile(path, png, exists)) {
            m_saved_path = path;
            return true;
        }
        if (!exists)
            return false;
    }
    return false;
}

void ShareSheet::finish(std::optional<Activity> activity, bool succeeded)
{
    // Calling a copy keeps the completion alive even if it calls setCompletion while running.
    if (auto completion = m_completion)
        completion(activity, succeeded);
}

} // namespace kit
