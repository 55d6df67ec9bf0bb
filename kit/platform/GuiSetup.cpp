#include "kit/platform/GuiSetup.h"

#include <QApplication>
#include <QThreadPool>

namespace kit::platform {

void ensureGuiApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "zorvane";
    static char* argv[] = { name, nullptr };
    // Lives for the rest of the process, as Qt expects of its application.
    new QApplication(argc, argv);
    configureDrawingThreads();
}

void configureDrawingThreads()
{
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}

} // namespace kit::platform
