#pragma once

#include <QLoggingCategory>

// The application's log, one category per area. Quiet by default: only
// warnings (failures, each with its reason) are printed; debug and info
// messages show with --verbose or QT_LOGGING_RULES ("zorvane.feeds.debug=true").
namespace kit {

Q_DECLARE_LOGGING_CATEGORY(logFeeds)   // zorvane.feeds: fetching and merging the feeds
Q_DECLARE_LOGGING_CATEGORY(logNetwork) // zorvane.network: transfers
Q_DECLARE_LOGGING_CATEGORY(logStore)   // zorvane.store: the object store
Q_DECLARE_LOGGING_CATEGORY(logWeb)     // zorvane.web: web pages and the web engine
Q_DECLARE_LOGGING_CATEGORY(logGL)      // zorvane.gl: the particle view's OpenGL ES context
Q_DECLARE_LOGGING_CATEGORY(logSound)   // zorvane.sound: the sound player and its driver

// Sets the process up for the application's log: messages as
// "category: text"; with `verbose` every category at every level, and the
// web engine's own messages let through. Without it the web engine is told
// to keep its diagnostics to itself.
void configureLogging(bool verbose);

} // namespace kit
