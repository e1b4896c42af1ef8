# Run by CTest: zyncam's overview and per-command help, in each of their spellings.
#   cmake -DZYNCAM=<path> -P ZynHelpCheck.cmake
function(expect want_rc pattern)
  execute_process(COMMAND ${ZYNCAM} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL want_rc)
    message(FATAL_ERROR "zyncam ${ARGN}: exit ${rc}, wanted ${want_rc}\n${out}${err}")
  endif()
  if(NOT "${out}${err}" MATCHES "${pattern}")
    message(FATAL_ERROR "zyncam ${ARGN}: output lacks '${pattern}':\n${out}${err}")
  endif()
endfunction()

# The overview names every command.
foreach(cmd list info rom read write get set mode lut grab log version help)
  expect(0 "\n  zyncam ${cmd}" --help)
endforeach()
expect(0 "Commands:" -h)
expect(0 "Commands:" help)
# Each command's page: its usage line, what it does, an example.
expect(0 "usage: zyncam grab SERIAL.*frame.rate.*Example.*zyncam grab 7200001" help grab)
expect(0 "usage: zyncam log SERIAL.*CSV.*Example.*zyncam log 7100001" log --help)
expect(0 "usage: zyncam set SERIAL PROPERTY.*--abs" set -h)
expect(0 "usage: zyncam rom PATH.INDEX.*CRC" rom --help)
# An unknown command is an error, not an empty page.
expect(2 "no command 'frobnicate'" help frobnicate)
expect(2 "unknown command" frobnicate --help)
