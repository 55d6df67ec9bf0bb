#pragma once

#include "kit/graphics/Image.h"
#include "kit/ui/ActionSheet.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class View;

// The desktop's way to share a picture and its text: what a desktop can
// really do with them, offered as an action sheet. Copy Image puts the
// picture on the clipboard, Save Image writes it as a new PNG file in the
// user's pictures folder (never over an existing file) and shows where,
// Copy Text puts the text on the clipboard (offered only when there is
// text).
class ShareSheet : public ActionSheetDelegate, public std::enable_shared_from_this<ShareSheet> {
public:
    enum class Activity { CopyImage, SaveImage, CopyText };
    // The activity chosen (nothing: cancelled) and whether it worked.
    using Completion = std::function<void(std::optional<Activity> activity, bool succeeded)>;

    static constexpr const char* kCancelTitle = "Cancel";
    static constexpr const char* kSavedTitle = "Image Saved";
    static constexpr const char* kNotSavedTitle = "Image Not Saved";

    static std::shared_ptr<ShareSheet> make(std::shared_ptr<Image> image,
                                            std::optional<std::string> text = std::nullopt);

    const std::shared_ptr<Image>& image() const { return m_image; }
    const std::optional<std::string>& text() const { return m_text; }
    std::vector<Activity> activities() const;
    static std::string titleForActivity(Activity activity);

    void setCompletion(Completion completion) { m_completion = std::move(completion); }

    // Shows the choices over the window holding `view`.
    void showInView(const std::shared_ptr<View>& view);
    const std::shared_ptr<ActionSheet>& actionSheet() const { return m_sheet; }

    // Carries out an activity at once; false when it could not be done.
    bool perform(Activity activity);
    // The file the last Save Image wrote.
    const std::optional<std::filesystem::path>& savedPath() const { return m_saved_path; }

    // Where Save Image writes: the desktop's pictures folder (the user's
    // own, else ~/Pictures); tests point it elsewhere.
    static std::filesystem::path picturesDirectory();
    static void setPicturesDirectory(std::optional<std::filesystem::path> directory);

    void didDismissWithButtonIndex(ActionSheet& sheet, long buttonIndex) override;

private:
    ShareSheet() = default;
    bool saveImage();
    void finish(std::optional<Activity> activity, bool succeeded);

    std::shared_ptr<Image> m_image;
    std::optional<std::string> m_text;
    Completion m_completion;
    std::shared_ptr<ActionSheet> m_sheet;
    std::vector<Activity> m_shown;
    std::optional<std::filesystem::path> m_saved_path;
    std::shared_ptr<ShareSheet> m_keep_alive; // while the sheet is up
};

} // namespace kit
