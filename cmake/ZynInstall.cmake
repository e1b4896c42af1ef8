# Installing the SDK and the GUI library for hosts: the two shared libraries with their sonames, the public
# headers, the CMake package (zyn::vistrel, zyn::vistrelgui), a pkg-config file for each library, the tools,
# the help pages. Included once, at the end of the top-level CMakeLists.txt, when every target exists.
include(CMakePackageConfigHelpers)

set(ZYN_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/zynvistrel")
set(ZYN_HELP_INSTALL_DIR "${CMAKE_INSTALL_DATADIR}/zynvistrel/help")

# The installed libraries and tools find their neighbours wherever the prefix lands: the GUI library
# needs libzynvistrel.so next to it, and a dependency's RUNPATH is not searched for its own dependencies.
foreach(lib zynvistrel zynvistrelgui)
  if(TARGET ${lib})
    get_target_property(_zyn_soversion ${lib} SOVERSION)
    if(NOT _zyn_soversion)
      set_target_properties(${lib} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    endif()
    # The libraries' include directory is a source path; installed consumers get the prefix's include/.
    set_target_properties(${lib} PROPERTIES
      INSTALL_RPATH "$ORIGIN"
      INTERFACE_INCLUDE_DIRECTORIES
        "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>;$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
    install(TARGETS ${lib} EXPORT zynvistrelTargets
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development)
  endif()
endforeach()
if(TARGET zynvistrel)
  set_target_properties(zynvistrel PROPERTIES EXPORT_NAME vistrel)
endif()
if(TARGET zynvistrelgui)
  set_target_properties(zynvistrelgui PROPERTIES EXPORT_NAME vistrelgui)
endif()

foreach(tool zyncam zyncam-viewer)
  if(TARGET ${tool})
    set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/include/zyn/vistrel.h ${PROJECT_SOURCE_DIR}/include/zyn/zynvistrelgui.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zyn COMPONENT Development)

# The help pages are installed by the dialogs' own rules, into ZYN_HELP_INSTALL_DIR.
install(FILES ${PROJECT_SOURCE_DIR}/docs/embedding.md ${PROJECT_SOURCE_DIR}/docs/message-log.md
              ${PROJECT_SOURCE_DIR}/docs/bus-description.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)

# The CMake package.
if(TARGET zynvistrel AND TARGET zynvistrelgui)
  install(EXPORT zynvistrelTargets NAMESPACE zyn:: DESTINATION ${ZYN_CMAKE_DIR} COMPONENT Development)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zynvistrelConfig.cmake.in
                                ${PROJECT_BINARY_DIR}/zynvistrelConfig.cmake INSTALL_DESTINATION ${ZYN_CMAKE_DIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/zynvistrelConfigVersion.cmake
                                   COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/zynvistrelConfig.cmake ${PROJECT_BINARY_DIR}/zynvistrelConfigVersion.cmake
          DESTINATION ${ZYN_CMAKE_DIR} COMPONENT Development)
endif()

# pkg-config: paths relative to the .pc file's own place, so a moved prefix (cmake --install --prefix) still works.
file(RELATIVE_PATH ZYN_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
foreach(pc zynvistrel zynvistrelgui)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT Development)
endforeach()

# The installed copy proven usable: install into a scratch prefix, check pkg-config, build and run the
# examples against it.
if(ZYN_BUILD_TESTS AND TARGET zynvistrel AND TARGET zynvistrelgui)
  # In a runtime directory made afresh: the examples run on the shared simulated bus kept there.
  add_test(NAME InstalledPackageBuildsTheExamples
           COMMAND ${ZYN_FRESH_RUNTIME} ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -DPREFIX=${PROJECT_BINARY_DIR}/install-test -DGENERATOR=${CMAKE_GENERATOR}
                   -DCONFIG=$<CONFIG> "-DC_FLAGS=${CMAKE_C_FLAGS}" "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}"
                   "-DEXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}" -P ${PROJECT_SOURCE_DIR}/cmake/ZynInstallCheck.cmake)
  set_tests_properties(InstalledPackageBuildsTheExamples PROPERTIES TIMEOUT 120 RUN_SERIAL ON)
endif()
if(ZYN_BUILD_TESTS AND TARGET zyncam)
  add_test(NAME ZyncamHelp
           COMMAND ${CMAKE_COMMAND} -DZYNCAM=$<TARGET_FILE:zyncam> -P ${PROJECT_SOURCE_DIR}/cmake/ZynHelpCheck.cmake)
  set_tests_properties(ZyncamHelp PROPERTIES ENVIRONMENT "ZYN_DRIVER=sim")
endif()
