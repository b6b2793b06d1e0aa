# Helpers shared by every folder's CMakeLists.txt.

set(DSP_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# dsp_library(NAME DEPS...): one static library from the .cpp/.h files of the calling folder
# (subfolders are not included; they hold the folder's programs).
function(dsp_library name)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  list(FILTER _src INCLUDE REGEX "\\.cpp$")
  if(_src)
    file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
    add_library(${name} STATIC ${_all})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_compile_options(${name} PRIVATE ${DSP_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    # A folder whose code has not been written yet: a target others can already link.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# dsp_test_folder(NAME LABEL DEPS...): the GoogleTest executable of a tests/ folder.
# Files named gui_*.cpp go into a second executable NAME_gui, labelled LABEL and "gui",
# whose main() creates a QApplication (tests run under Xvfb).
function(dsp_test_folder name label)
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(_plain)
  set(_gui)
  foreach(f ${_all})
    get_filename_component(_n ${f} NAME)
    if(_n MATCHES "^gui_")
      list(APPEND _gui ${f})
    else()
      list(APPEND _plain ${f})
    endif()
  endforeach()
  if(_plain)
    add_executable(${name} ${_plain} ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
    target_link_libraries(${name} PRIVATE ${ARGN} dsp_testsupport GTest::gtest GTest::gmock Qt6::Test)
    target_compile_options(${name} PRIVATE ${DSP_WARNINGS})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${label} TIMEOUT 300
      WORKING_DIRECTORY ${DSP_BIN_DIR})
  endif()
  if(_gui)
    add_executable(${name}_gui ${_gui} ${CMAKE_SOURCE_DIR}/tests/support/test_main_gui.cpp)
    target_link_libraries(${name}_gui PRIVATE ${ARGN} dsp_testsupport GTest::gtest GTest::gmock Qt6::Test Qt6::Widgets)
    target_compile_options(${name}_gui PRIVATE ${DSP_WARNINGS})
    gtest_discover_tests(${name}_gui DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${label};gui" TIMEOUT 300
      WORKING_DIRECTORY ${DSP_BIN_DIR})
  endif()
endfunction()
