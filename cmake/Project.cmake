# Helpers shared by every folder.
#
# morvantel_library(NAME LIBS ...): a static library of every .cpp/.h in the calling folder
# (not its subfolders), so that adding a unit needs no edit here.
function(morvantel_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "/${ex}$")
  endforeach()
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  # The moc step does not notice headers that join a target after its first build; when the
  # folder's list of sources changes, its time stamp is dropped so that it scans them all again.
  set(listing_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt)
  set(old_listing "")
  if(EXISTS ${listing_file})
    file(READ ${listing_file} old_listing)
  endif()
  if(NOT old_listing STREQUAL "${srcs}")
    file(WRITE ${listing_file} "${srcs}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
  endif()
endfunction()

# morvantel_tests(LIBS ...): one QtTest executable per tst_*.cpp of the calling folder,
# each registered with CTest under its file name. A test that finds its data files with
# QFINDTESTDATA gets its folders for it (no other, see the top CMakeLists.txt).
function(morvantel_tests)
  cmake_parse_arguments(ARG "" "" "LIBS;ENV" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    file(READ ${src} text)
    if(text MATCHES "QFINDTESTDATA")
      target_compile_definitions(${name} PRIVATE QT_TESTCASE_BUILDDIR="${CMAKE_CURRENT_BINARY_DIR}"
                                 QT_TESTCASE_SOURCEDIR="${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MORVANTEL_LOCALE_DIR=${CMAKE_BINARY_DIR}/bin/locale;${ARG_ENV}"
      TIMEOUT 300)
  endforeach()
endfunction()
