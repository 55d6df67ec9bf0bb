# Runs the program with a settings file that lacks the content server's host
# name: it must stop with the exception's name and reason, as the
# application's own terminate handler prints them, not with the C++
# runtime's bare "terminate called after throwing".
file(REMOVE_RECURSE ${WORK})
file(COPY ${RESOURCES}/ DESTINATION ${WORK}/resources)
file(READ ${WORK}/resources/Info.json info)
string(REGEX REPLACE "\"ZFRootHostname\"[^,]*," "" info "${info}")
string(FIND "${info}" "ZFRootHostname" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the test could not take the host name out of Info.json:\n${info}")
endif()
file(WRITE ${WORK}/resources/Info.json "${info}")
file(MAKE_DIRECTORY ${WORK}/home)

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
          QT_QPA_PLATFORM=offscreen ZORVANE_RESOURCES_DIR=${WORK}/resources HOME=${WORK}/home
          XDG_DATA_HOME=${WORK}/home/data XDG_CONFIG_HOME=${WORK}/home/config XDG_CACHE_HOME=${WORK}/home/cache
          SDL_AUDIODRIVER=dummy
          ${PROGRAM} --scale 1
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
if(result EQUAL 0)
  message(FATAL_ERROR "the program ran without its host name and ended normally:\n${err}")
endif()
string(FIND "${err}"
  "*** Terminating app due to uncaught exception 'ZFNoRootHostnameException', reason: 'Could not get a hostname from Info.plist!'"
  at)
if(at EQUAL -1)
  message(FATAL_ERROR "the program did not stop with the exception's name and reason (${result}):\n${err}")
endif()
string(FIND "${err}" "terminate called" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the runtime's own terminate message was printed:\n${err}")
endif()
file(REMOVE_RECURSE ${WORK})
