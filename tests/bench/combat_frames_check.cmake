# Runs bench/combat_frames.py over two seconds of the demo replay's combat
# stretch and reads its lane lines: the frame's active time carries its count
# of frames over 16.7 ms; the paced period (frame_ms) and the wait
# (idle_wait_ms) hold the wait for the next frame, so theirs carry no such
# count and say what they are.
#   cmake -DPYTHON=<python3> -DSCRIPT=<combat_frames.py> -DCLIENT=<zorv_client> -DROOT=<checkout>
#     -P combat_frames_check.cmake
execute_process(COMMAND ${PYTHON} ${SCRIPT} --client ${CLIENT} --root ${ROOT} --target 640x480 --threads 1
    --seconds 2 --lanes active_ms,frame_ms,idle_wait_ms
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "combat_frames.py ended with ${status}:\n${output}${errors}")
endif()
foreach(lane IN ITEMS active_ms frame_ms idle_wait_ms)
  string(REGEX MATCH "lane=${lane} [^\n]*" line "${output}")
  if(NOT line)
    message(FATAL_ERROR "combat_frames.py printed no line of ${lane}:\n${output}${errors}")
  endif()
  set(line_${lane} "${line}")
endforeach()
if(NOT line_active_ms MATCHES " over_16.7=[0-9]+ ")
  message(FATAL_ERROR "the active time's line carries no count over 16.7 ms: ${line_active_ms}")
endif()
foreach(lane IN ITEMS frame_ms idle_wait_ms)
  if(line_${lane} MATCHES "over_")
    message(FATAL_ERROR "the line of ${lane} counts frames over the budget: ${line_${lane}}")
  endif()
endforeach()
if(NOT line_frame_ms MATCHES "\\(the paced period: ")
  message(FATAL_ERROR "the line of frame_ms does not say it is the paced period: ${line_frame_ms}")
endif()
if(NOT line_idle_wait_ms MATCHES "\\(the wait for the next frame\\)")
  message(FATAL_ERROR "the line of idle_wait_ms does not say it is the wait: ${line_idle_wait_ms}")
endif()
