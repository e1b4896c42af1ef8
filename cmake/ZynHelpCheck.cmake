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
  expect(0 "\n  ${cmd} " --help)
endforeach()
expect(0 "Subcommands:" -h)
expect(0 "Subcommands:" help)
# Each command's page: what it does, its usage line, an example.
expect(0 "frame rate.*Usage: zyncam grab .*SERIAL.*Examples:.*zyncam grab 7200001" help grab)
expect(0 "CSV.*Usage: zyncam log .*SERIAL.*Examples:.*zyncam log 7100001" log --help)
expect(0 "milliseconds.*Usage: zyncam set .*SERIAL PROPERTY.*--abs.*shutter --abs 20" set -h)
expect(0 "CRC.*Usage: zyncam rom .*PATH.INDEX" rom --help)
expect(0 "full.address.*zyncam read 0 0xF0F00400" read --help)
# An unknown command is an error, not an empty page.
expect(2 "no command 'frobnicate'" help frobnicate)
expect(2 "no command 'frobnicate'" frobnicate --help)
# Argument errors name the argument and what it takes, then where to look.
expect(2 "zyncam info: SERIAL: 'x1' is not a serial number.*'zyncam info --help'" info x1)
expect(2 "zyncam read: REGISTER is required" read 0)
expect(2 "zyncam grab: --count: Value 0 not in range" grab 7200001 --count 0)
expect(2 "zyncam mode: MODE requires RATE" mode 7200001 10005)
