# orlotvn_library(NAME [SHARED] [OUTPUT_NAME out] [DIR dir] [DEPS lib...] [QT])
# One library target per folder; its sources are the folder's *.cpp files (not recursive).
# A folder without sources yet becomes an INTERFACE target so that dependants still link.
function(orlotvn_library name)
  cmake_parse_arguments(L "SHARED;QT" "OUTPUT_NAME;DIR" "DEPS" ${ARGN})
  if(NOT L_DIR)
    set(L_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${L_DIR}/*.cpp ${L_DIR}/*.c)
  file(GLOB hdrs CONFIGURE_DEPENDS ${L_DIR}/*.h)
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    if(L_DEPS)
      target_link_libraries(${name} INTERFACE ${L_DEPS})
    endif()
    return()
  endif()
  if(L_SHARED)
    add_library(${name} SHARED ${srcs} ${hdrs})
  else()
    add_library(${name} STATIC ${srcs} ${hdrs})
  endif()
  if(L_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${L_OUTPUT_NAME})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  if(L_DEPS)
    target_link_libraries(${name} PUBLIC ${L_DEPS})
  endif()
  if(L_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    # No fuzz target links a window library: the fuzzer's coverage there would only slow
    # the sanitizer tree's build and its window tests.
    if(ORLOTVN_FUZZ)
      target_compile_options(${name} PRIVATE -fno-sanitize=fuzzer-no-link)
    endif()
  else()
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  endif()
endfunction()

# orlotvn_test(NAME DIR dir DEPS lib... [QT] [LONG] [DESKTOP regex])
# One test program per folder of tests/, all *_test.cpp in it, each case its own CTest test.
# LONG marks a program whose cases run for many seconds each (the program on a desktop): CTest
# starts them first, so that none of them is left to run alone at the end of a parallel run.
# DESKTOP names (a regular expression on "Suite.Case") the cases that start an X server of their
# own with programs on it; each takes one slot of the "desktops" resource (orlotvn_desktop_test).
function(orlotvn_test name)
  cmake_parse_arguments(T "QT;LONG" "DIR;DESKTOP" "DEPS;EXTRA" ${ARGN})
  if(NOT T_DIR)
    set(T_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${T_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} ${T_EXTRA})
  # UI test programs get the UI test main (a QApplication on the offscreen platform) and the
  # dialog-driving helpers instead of the core test main.
  if(T_QT)
    target_link_libraries(${name} PRIVATE ${T_DEPS} orlotvn_ui_test_support GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${T_DEPS} orlotvn_test_support GTest::gtest GTest::gmock)
  endif()
  if(T_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  else()
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  endif()
  # One variable only: the discovery script splits a list value of ENVIRONMENT apart. The
  # test programs' own directories come from support/TestMain.cpp.
  if(T_LONG)
    set(cost 1000)
  else()
    set(cost 0)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT 300
               COST ${cost})
  if(T_DESKTOP)
    # The cases are known only when CTest runs (the discovery lists them): a script CTest reads
    # after the discovery's own marks the ones named.
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_desktops.cmake")
    file(WRITE "${script}"
         "foreach(t IN LISTS ${name}_TESTS)\n"
         "  if(t MATCHES [=[${T_DESKTOP}]=])\n"
         "    set_tests_properties(\"\${t}\" PROPERTIES RESOURCE_GROUPS desktops:1)\n"
         "  endif()\n"
         "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  endif()
endfunction()

# A test that starts an X server of its own with programs on it (a desktop) takes one slot of
# the "desktops" resource: scripts/test.sh and scripts/sanitize.sh give CTest one slot a
# processor (scripts/test-resources.sh), so that the desktops, each of them several programs
# that must answer keys and clicks in time, do not crowd each other out while the plain tests
# fill the processors. A run of ctest without the resource file ignores the slots.
function(orlotvn_desktop_test)
  set_property(TEST ${ARGN} APPEND PROPERTY RESOURCE_GROUPS "desktops:1")
endfunction()
