#include "kit/foundation/Log.h"

#include <QByteArray>

namespace kit {

Q_LOGGING_CATEGORY(logFeeds, "zorvane.feeds", QtWarningMsg)
Q_LOGGING_CATEGORY(logNetwork, "zorvane.network", QtWarningMsg)
Q_LOGGING_CATEGORY(logStore, "zorvane.store", QtWarningMsg)
Q_LOGGING_CATEGORY(logWeb, "zorvane.web", QtWarningMsg)
Q_LOGGING_CATEGORY(logGL, "zorvane.gl", QtWarningMsg)
Q_LOGGING_CATEGORY(logSound, "zorvane.sound", QtWarningMsg)

void configureLogging(bool verbose)
{
    qSetMessagePattern(QStringLiteral("%{if-category}%{category}: %{endif}%{message}"));
    if (verbose) {
        QLoggingCategory::setFilterRules(QStringLiteral("zorvane.*=true"));
        return;
    }
    // The web engine prints its GPU set-up (qt.webenginecontext) at info
    // level and Chromium logs to standard error; neither helps a reader.
    // Rules of the person's own (QT_LOGGING_RULES) still win over these.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
        // Only fatal messages of Chromium's own log.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3");
    }
}

} // namespace kit
