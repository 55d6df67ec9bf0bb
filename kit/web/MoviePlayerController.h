#pragma once

// Use: auto p = kit::MoviePlayerController::make(url); p->setControlStyle(...); p->prepareToPlay(); box->addSubview(p->view());

#include "kit/foundation/URL.h"

#include <memory>
#include <string>

namespace kit {

class View;
class WebView;

enum class MovieControlStyle { None = 0, Embedded = 1, Fullscreen = 2, Default = Embedded };
enum class MovieRepeatMode { None = 0, One = 1 };

// Plays one movie from a web address in a view of its own: an HTML video
// element in a web view. Only http and https movies play; any other URL
// leaves the view black.
class MoviePlayerController {
public:
    static std::shared_ptr<MoviePlayerController> make(const URL& contentURL);

    const URL& contentURL() const { return m_content_url; }
    // The view to place; made with the player, black until the movie shows.
    std::shared_ptr<View> view() const;

    MovieControlStyle controlStyle() const { return m_control_style; }
    void setControlStyle(MovieControlStyle style);
    MovieRepeatMode repeatMode() const { return m_repeat_mode; }
    void setRepeatMode(MovieRepeatMode mode);
    bool shouldAutoplay() const { return m_should_autoplay; }
    void setShouldAutoplay(bool on);
    // Accepted and kept; there is no wireless display to send to.
    bool allowsAirPlay() const { return m_allows_air_play; }
    void setAllowsAirPlay(bool on) { m_allows_air_play = on; }

    // Loads the movie's page with the current settings (again, when they
    // changed since); playback starts at once when should-autoplay is on.
    void prepareToPlay();
    bool isPreparedToPlay() const { return m_prepared; }
    // Starts the movie from its beginning.
    void play();
    // Ends playback and empties the view.
    void stop();

    // The page that plays the movie with the current settings.
    std::string pageHTML(bool autoplay) const;

private:
    explicit MoviePlayerController(URL contentURL);
    void loadPage(bool autoplay);
    URL m_content_url;
    std::shared_ptr<WebView> m_web_view;
    MovieControlStyle m_control_style { MovieControlStyle::Default };
    MovieRepeatMode m_repeat_mode { MovieRepeatMode::None };
    bool m_should_autoplay { true };
    bool m_allows_air_play { false };
    bool m_prepared { false };
    bool m_stale { false };
};

} // namespace kit
