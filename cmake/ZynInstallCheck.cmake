# Run by CTest: installs the build tree into PREFIX, checks the pkg-config files there, then configures,
# builds and runs each example against the installed package only.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DPREFIX=... -DGENERATOR=... [-DCONFIG=...]
#         [-DC_FLAGS=... -DCXX_FLAGS=... -DEXE_LINKER_FLAGS=...] -P ZynInstallCheck.cmake
# The flags are the build's own, so sanitized builds build sanitized examples.
foreach(var BUILD_DIR SOURCE_DIR PREFIX GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ZynInstallCheck: ${var} not given")
  endif()
endforeach()

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(LAST_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${PREFIX})
set(config_args)
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} ${config_args})

# What a host finds there.
file(GLOB_RECURSE pcfiles ${PREFIX}/*/zynvistrelgui.pc)
file(GLOB_RECURSE sdklib ${PREFIX}/*/libzynvistrel.so)
file(GLOB_RECURSE guilib ${PREFIX}/*/libzynvistrelgui.so)
file(GLOB_RECURSE sdklibv ${PREFIX}/*/libzynvistrel.so.*.*.*)
file(GLOB_RECURSE configs ${PREFIX}/*/zynvistrelConfig.cmake)
foreach(f pcfiles sdklib guilib sdklibv configs)
  if(NOT ${f})
    message(FATAL_ERROR "installed tree lacks ${f}")
  endif()
endforeach()
foreach(f include/zyn/vistrel.h include/zyn/zynvistrelgui.h bin/zyncam)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "installed tree lacks ${f}")
  endif()
endforeach()
if(NOT IS_SYMLINK ${sdklib} OR NOT IS_SYMLINK ${guilib})
  message(FATAL_ERROR "the development names must be symlinks to the versioned libraries")
endif()
run("installed zyncam" ${PREFIX}/bin/zyncam --version)

# pkg-config on the installed .pc files alone.
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  get_filename_component(pcdir ${pcfiles} DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} ${pcdir})
  set(ENV{PKG_CONFIG_LIBDIR} ${pcdir})
  run("pkg-config" ${PKG_CONFIG} --cflags --libs zynvistrelgui)
  string(STRIP "${LAST_OUTPUT}" flags)
  message(STATUS "pkg-config zynvistrelgui: ${flags}")
  foreach(want "-lzynvistrelgui" "-lzynvistrel" "-I")
    string(FIND "${flags}" "${want}" at)
    if(at LESS 0)
      message(FATAL_ERROR "pkg-config zynvistrelgui gives '${flags}', without ${want}")
    endif()
  endforeach()
  # The flags name the scratch prefix, not the configured one, and compile and link a C host.
  separate_arguments(flag_list UNIX_COMMAND "${flags}")
  file(MAKE_DIRECTORY ${PREFIX}/pkgconfig-check)
  separate_arguments(c_flag_list UNIX_COMMAND "${C_FLAGS} ${EXE_LINKER_FLAGS}")
  run("cc with pkg-config flags" cc -pthread -D_POSIX_C_SOURCE=200809L ${c_flag_list} -o ${PREFIX}/pkgconfig-check/c-host ${SOURCE_DIR}/examples/c-host/main.c
      ${flag_list})
else()
  message(STATUS "pkg-config not found; its check skipped")
endif()

# Each example, configured against the installed package only.
set(ENV{QT_QPA_PLATFORM} offscreen)
foreach(example c-host qt-host)
  set(bin ${PREFIX}/examples-build/${example})
  run("configure ${example}" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/${example} -B ${bin} -G ${GENERATOR}
      -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_BUILD_TYPE=Release -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
      "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}")
  run("build ${example}" ${CMAKE_COMMAND} --build ${bin})
endforeach()
run("c-host" ${PREFIX}/examples-build/c-host/c-host --seconds 1 --modal-seconds 0.5)
message(STATUS "c-host: ${LAST_OUTPUT}")
run("qt-host" ${PREFIX}/examples-build/qt-host/qt-host --auto-close)
message(STATUS "qt-host: ${LAST_OUTPUT}")
