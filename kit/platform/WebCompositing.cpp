/*
 * Picks, once per process, whether the browser engine's pages are composed on the GPU or in
 * software. A backend set in the environment is only read back. Otherwise a throwaway OpenGL
 * context reports its renderer's name, and a software or missing renderer switches Qt Quick to its
 * software scene graph.
 */
#include "kit/platform/WebCompositing.h"

#include "kit/foundation/Log.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace kit::platform {

namespace {

// The name of the OpenGL renderer the desktop gives this process, or
// nothing when it gives none.
std::string openGLRenderer()
{
    QOpenGLContext context;
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    // glGetString may return null, which becomes an empty name and so counts as software.
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    std::string renderer = name ? name : "";
    context.doneCurrent();
    return renderer;
}

} // namespace

bool isSoftwareRenderer(std::string_view renderer)
{
    std::string lower(renderer);
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // An empty or all-blank name (no OpenGL) counts as software.
    if (lower.find_first_not_of(" \t") == std::string::npos)
        return true;
    // Matches substrings of the lowercased name, so a name such as "LLVMpipe (...)" contains
    // "llvmpipe" and gives true.
    for (const char* software : { "llvmpipe", "softpipe", "software rasterizer", "swiftshader", "swrast", "lavapipe",
                                  "gdi generic", "microsoft basic render" })
        if (lower.find(software) != std::string::npos)
            return true;
    return false;
}

WebCompositing chooseWebCompositing()
{
    // The first answer sticks. Later calls neither query OpenGL again nor touch the graphics API.
    static std::optional<WebCompositing> chosen;
    if (chosen)
        return *chosen;
    // A backend chosen in the environment is respected. The API Qt Quick will use is only read,
    // never changed.
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) {
        chosen = QQuickWindow::graphicsApi() == QSGRendererInterface::Software ? WebCompositing::Software
                                                                               : WebCompositing::Gpu;
        return *chosen;
    }
    // Without a QGuiApplication no context can be made, so the empty name leads to Software.
    const std::string renderer = QGuiApplication::instance() ? openGLRenderer() : std::string();
    chosen = isSoftwareRenderer(renderer) ? WebCompositing::Software : WebCompositing::Gpu;
    // Qt Quick takes the graphics API from its first window, so this must run before the engine
    // makes one.
    if (*chosen == WebCompositing::Software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    qCInfo(logWeb, "web pages composed by %s (OpenGL renderer: %s)",
           *chosen == WebCompositing::Software ? "the CPU" : "the GPU", renderer.empty() ? "none" : renderer.c_str());
    return *chosen;
}

} // namespace kit::platform
