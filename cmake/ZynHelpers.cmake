# Small helpers shared by every folder's CMakeLists.

# zyn_add_subdirectories(<dir>...): adds each listed folder that has a CMakeLists.txt, so a layer
# that has not landed yet does not break the build.
function(zyn_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# zyn_add_test(<name> SOURCES ... LIBS ... [GUI] [TIMEOUT s] [LINUX [LINUX_EXCLUDE pattern...]]): one
# GoogleTest executable, its cases discovered into CTest. GUI tests run with Qt's offscreen platform.
# LINUX adds the entry Linux.<name>: the whole program once more with ZYN_DRIVER=linux, its test buses
# reached through the Linux firewire driver over the device emulator (tests/support/linuxmode.cpp);
# it passes when gtest reports PASSED. LINUX_EXCLUDE lists the gtest patterns ("Suite.*", "Suite.Case")
# of the cases left out of that run.
function(zyn_add_test name)
  cmake_parse_arguments(T "GUI;LINUX" "TIMEOUT" "SOURCES;LIBS;LINUX_EXCLUDE" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/testruntime.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(T_LINUX_EXCLUDE AND NOT T_LINUX)
    message(FATAL_ERROR "zyn_add_test(${name}): LINUX_EXCLUDE without LINUX")
  endif()
  # The programs a test starts stay on the simulated bus even where real cameras are plugged in.
  set(env "ZYN_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp;ZYN_DRIVER=sim")
  if(T_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT})
  # The environment goes onto the discovered cases afterwards: through PROPERTIES a list value loses
  # all but its first variable (the rest are taken for property names).
  set(env_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
  file(WRITE "${env_file}"
    "foreach(test IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT \"${env}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${env_file}")
  if(T_LINUX)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/linuxmode.cpp)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE zynlinuxfw zynfwemucore)
    set(args "")
    if(T_LINUX_EXCLUDE)
      list(JOIN T_LINUX_EXCLUDE ":" excluded)
      set(args "--gtest_filter=-${excluded}")
    endif()
    # Its own folder for the files the cases write, apart from the same cases' simulated run beside it.
    set(linux_tmp "${CMAKE_BINARY_DIR}/testtmp/linux-${name}")
    file(MAKE_DIRECTORY "${linux_tmp}")
    set(linux_env "${env}")
    list(TRANSFORM linux_env REPLACE "^ZYN_DRIVER=sim$" "ZYN_DRIVER=linux")
    list(TRANSFORM linux_env REPLACE "^ZYN_TEST_TMP=.*$" "ZYN_TEST_TMP=${linux_tmp}")
    add_test(NAME Linux.${name} COMMAND ${name} ${args})
    set_tests_properties(Linux.${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${linux_env}"
      PASS_REGULAR_EXPRESSION "\\[  PASSED  \\]" FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
  endif()
endfunction()

# zyn_version_record(<target>): embeds the version record ("ZYNVERSION:" a.b.c.d) that
# os::moduleVersion finds in the file.
function(zyn_version_record target)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.c")
  string(MAKE_C_IDENTIFIER "${target}" ident)
  file(WRITE "${out}.in"
    "__attribute__((used, visibility(\"hidden\"))) const char zyn_version_record_${ident}[] = \"ZYNVERSION:@ZYN_VERSION_QUAD@\";\n")
  configure_file("${out}.in" "${out}" @ONLY)
  target_sources(${target} PRIVATE "${out}")
endfunction()

# Prefix of a test COMMAND that runs the program with a fresh runtime directory of its own.
set(ZYN_FRESH_RUNTIME sh ${PROJECT_SOURCE_DIR}/tests/support/freshruntime.sh)

# zyn_sanitizer_preload(<var>): in sanitizer builds "ZYN_TEST_PRELOAD=<the sanitizer's runtime>", which
# freshruntime.sh preloads into a command that is not itself instrumented but loads this project's
# instrumented code (a plugin, an interposer); empty otherwise.
function(zyn_sanitizer_preload var)
  set(runtime "")
  if(CMAKE_CXX_FLAGS MATCHES "fsanitize=[^ ]*address")
    set(runtime libasan.so)
  elseif(CMAKE_CXX_FLAGS MATCHES "fsanitize=[^ ]*thread")
    set(runtime libtsan.so)
  endif()
  set(out "")
  if(runtime)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(out "ZYN_TEST_PRELOAD=${path}")
  endif()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()
