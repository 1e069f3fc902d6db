# One source folder is one library target, lv_<folder path with _>; its *_test.cpp files form
# one GoogleTest executable registered with CTest.
# GoogleTest passes standard-library types across its interface, so a build against another
# standard library (libc++) builds it from its sources (Debian's googletest: /usr/src/googletest).
# A build without tests (-DBUILD_TESTING=OFF, as users install) needs no GoogleTest at all.
set(LV_GTEST_SOURCE_DIR "" CACHE PATH "Build GoogleTest from these sources instead of using the installed one")
if(NOT BUILD_TESTING)
elseif(LV_GTEST_SOURCE_DIR)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${LV_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  include(GoogleTest)
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

function(lv_module dir)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
  string(REPLACE "/" "_" name "lv_${dir}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  if(NOT sources)
    # A module that is still all headers.
    add_library(${name} INTERFACE)
    target_compile_options(${name} INTERFACE -iquote ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  # -iquote, not -I: our debug/ folder must not shadow the standard library's <debug/...>.
  target_compile_options(${name} PUBLIC -iquote ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_LIBS})
  if(tests AND BUILD_TESTING)
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE ${name} GTest::gtest GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${name}_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
  endif()
endfunction()
