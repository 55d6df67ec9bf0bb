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
    share/icons/hicolor/72x72/apps/zorvane.png)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()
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
foreach(option --tablet --landscape --scale --verbose --version)
  string(FIND "${out}" "${option}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the installed zorvane --help does not name ${option}:\n${out}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
