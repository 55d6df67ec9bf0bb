# Installs BUILD_DIR into PREFIX (emptied first) and runs the installed
# program's --help with no display at all.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${out}")
endif()

foreach(file
    bin/zorvane
    share/zorvane/resources/Info.json
    share/zorvane/resources/cache.xml
    share/applications/zorvane.desktop
    share/icons/hicolor/scalable/apps/zorvane.svg)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()
# The icon at the sizes a desktop asks for, each drawn at its own size.
foreach(size 16 22 24 32 48 64 72 128 256)
  set(icon ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/zorvane.png)
  if(NOT EXISTS ${icon})
    message(FATAL_ERROR "the install lacks the ${size}x${size} icon")
  endif()
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  file(READ ${icon} header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 32 8 width)
  string(SUBSTRING "${header}" 40 8 height)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  if(NOT width EQUAL size OR NOT height EQUAL size)
    message(FATAL_ERROR "the ${size}x${size} icon is ${width}x${height}")
  endif()
endforeach()
file(READ ${PREFIX}/share/icons/hicolor/scalable/apps/zorvane.svg svg)
if(NOT svg MATCHES "<svg[^>]*viewBox=")
  message(FATAL_ERROR "the scalable icon is no SVG document:\n${svg}")
endif()
# One main category of the freedesktop menu standard, as menus file an
# entry under one place only.
file(STRINGS ${PREFIX}/share/applications/zorvane.desktop categories REGEX "^Categories=")
string(REGEX REPLACE "^Categories=" "" categories "${categories}")
# file(STRINGS) escapes the semicolons that separate the categories
string(REGEX MATCHALL "[A-Za-z0-9_-]+" categories "${categories}")
set(main 0)
foreach(category ${categories})
  if(category MATCHES "^(AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility)$")
    math(EXPR main "${main} + 1")
  endif()
endforeach()
if(NOT main EQUAL 1)
  message(FATAL_ERROR "the desktop entry names ${main} main categories: ${categories}")
endif()
# Copies, not links back into the sources or the build.
if(IS_SYMLINK ${PREFIX}/share/zorvane/resources)
  message(FATAL_ERROR "the installed resources are a link")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
          ${PREFIX}/bin/zorvane --help
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the installed zorvane --help failed (${result}):\n${out}\n${err}")
endif()
string(FIND "${out}" "Usage: zorvane " at)
if(at EQUAL -1)
  message(FATAL_ERROR "the installed zorvane --help does not name the program:\n${out}")
endif()
foreach(option --tablet --landscape --scale --verbose --version)
  string(FIND "${out}" "${option}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the installed zorvane --help does not name ${option}:\n${out}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
