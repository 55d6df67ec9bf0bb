#pragma once

#include <string_view>

namespace kit::platform {

// How the browser engine's pages are composed into the desktop window.
//
// The engine's widgets draw through Qt Quick. With Qt Quick's GPU scene
// graph a page's widget is a texture, and the first one placed in the
// desktop window turns all of that window's drawing over to OpenGL for the
// rest of the run. On a machine whose OpenGL is a software rasterizer (no
// GPU), every frame of the window, page or not, would then go through
// software GL. There, pages are composed with Qt Quick's software scene
// graph instead: the engine hands its frames over as images and the window
// keeps drawing on the raster path.
enum class WebCompositing { Gpu, Software };

// Decides once, before the engine's first page: where the person running
// the program chose Qt Quick's backend (QT_QUICK_BACKEND, QSG_RHI_BACKEND),
// that choice stands. Needs Qt's application.
WebCompositing chooseWebCompositing();

// Whether an OpenGL renderer's name (GL_RENDERER) is a software
// rasterizer; an empty name (no OpenGL at all) counts as one.
bool isSoftwareRenderer(std::string_view renderer);

} // namespace kit::platform
