# Runs a test program whole with a temporary folder of its own, as a machine
# without a desktop session runs it (no runtime folder, the sound library
# left to probe for a device), and checks that the folder is empty again
# when the program ends: every home the test main made is gone, with all a
# test put in it, and nothing was made beside them.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/tmp)

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=XDG_RUNTIME_DIR
          --unset=PULSE_RUNTIME_PATH --unset=SDL_AUDIODRIVER --unset=TEST_TMPDIR
          --unset=ZORVANE_KEEP_TEST_HOME --unset=ZORVANE_TEST_HOME
          TMPDIR=${WORK}/tmp QT_QPA_PLATFORM=offscreen
          ${PROGRAM}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 500)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed (${result}):\n${out}\n${err}")
endif()

file(GLOB_RECURSE left LIST_DIRECTORIES true ${WORK}/tmp/*)
if(left)
  list(JOIN left "\n" left)
  message(FATAL_ERROR "${PROGRAM} left this behind in its temporary folder:\n${left}")
endif()
file(REMOVE_RECURSE ${WORK})
