# Helpers that keep one library per subsystem and one test program per library.
#
#   qe_library(NAME [WHOLE_ARCHIVE] DIRS dir... [DEPS lib...] [PRIVATE_DEPS lib...]
#              [EXCLUDE subfolder...])
#     A static library built from every .cpp below the listed source folders
#     (less the excluded subfolders, which belong to another library).
#     WHOLE_ARCHIVE: see qe_whole_archive_library.
#   qe_whole_archive_library(NAME SOURCES file... [DEPS lib...] [PRIVATE_DEPS lib...])
#     For libraries whose objects register themselves from static
#     initialisers that nothing else refers to (loaders, logic types): linked
#     as a plain archive, the linker would drop those objects. NAME_archive
#     holds the objects and NAME is the interface every consumer links, which
#     takes the archive whole.
#   Both record the library (its sources' folders and what it links) for
#   qe_write_library_record, which docs/layout.md's table is checked against.
#   qe_test(NAME DIRS dir... DEPS lib... [EXCLUDE subfolder...])
#     One GoogleTest program from every .cpp below the listed test folders
#     (less the excluded subfolders, which belong to another library);
#     each test case becomes its own CTest entry. Its sources take
#     GoogleTest and the common standard headers precompiled
#     (qe_test_compile_options).
#   qe_thread_test(NAME SOURCES file... DEPS lib...)
#     A small GoogleTest program of the tests of code with a thread of its
#     own (test files named one by one, relative to tests/), built only in the
#     ThreadSanitizer build (QE_SANITIZE_THREAD), so that build compiles these
#     few sources instead of the whole test programs; ./test.sh runs it.
#   qe_bench(NAME SOURCES file... DEPS lib...)
#     A Google Benchmark program; the test build also runs it once, briefly,
#     so a benchmark that no longer runs is caught.

# Only headers that add no names to the global namespace beyond what
# GoogleTest already brings (not <cmath>: its ::log meets Qe::log in a test
# that uses namespace Qe).
set(QE_TEST_PRECOMPILED_HEADERS
  <gtest/gtest.h> <algorithm> <atomic> <chrono> <cstdint> <cstdlib> <cstring> <filesystem>
  <fstream> <functional> <map> <memory> <mutex> <sstream> <string> <thread> <vector>)

# Test and fuzz-replay sources go sixteen to a unit, as libraries do: test
# sources keep their names apart in QE_TEST_FILE_SCOPE, so a larger unit costs
# nothing but a longer rebuild of one test file, and it saves a sixth of the
# test programs' compile time over eight (the larger share of a cold build);
# thirty-two would save another twentieth. Library sources share one
# namespace, where more sources to a unit mean more file-local names meeting.
set(QE_TEST_UNITY_BATCH_SIZE 16)

# Test sources are compiled at -O0 in the sanitizer build: they are mostly
# GoogleTest macros and fixtures, and -O1 on them costs two fifths more
# compile time (-Og a third more), the largest share of a cold build, for run
# time nobody waits on; the code under test stays in the libraries at the
# build type's level. GCC gives its flow-based warnings (-Wmaybe-uninitialized
# and the like) only when optimising, so the tests go without them; the
# libraries, where such a fault would matter, keep them.
#
# Every such target also takes GoogleTest, GoogleMock and the common standard
# headers from one precompiled header (qe_test_pch): in a unity unit of
# sixteen test sources their parse was a third of the unit's compile time,
# and a header shared by all programs pays for its own build once. GCC takes a
# precompiled header only where the macros it tests are defined alike, so the
# header's own unit is compiled as the test sources are (-O0 sets no
# __OPTIMIZE__), with _REENTRANT, which the SDL programs' flags define, and
# GoogleTest's own definition for the rigs and benchmarks that do not link it.
# A library of one empty unit whose precompiled header (HEADERS...) other
# targets reuse.
function(_qe_pch_unit name)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/${name}.cpp
       CONTENT "// The shared precompiled header's own unit.\n")
  add_library(${name} STATIC ${CMAKE_BINARY_DIR}/${name}.cpp)
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_precompile_headers(${name} PRIVATE ${ARGN})
endfunction()

function(qe_test_pch_target)
  if(TARGET qe_test_pch)
    return()
  endif()
  _qe_pch_unit(qe_test_pch ${QE_TEST_PRECOMPILED_HEADERS} <gmock/gmock.h>)
  target_link_libraries(qe_test_pch PRIVATE GTest::gtest GTest::gmock)
  _qe_test_flags(qe_test_pch)
endfunction()

# The test sources keep AddressSanitizer's heap and stack checks but go
# without UBSan and without AddressSanitizer's scope checks of locals: in GoogleTest macro
# bodies those two cost two fifths of a test unit's compile time (a check at
# every pointer use and every temporary of an EXPECT), the largest share of a
# cold build, and find nothing there that matters: a null access in a test
# stops on SEGV with its stack, and the code under test, in the libraries,
# keeps every check. The sanitizer runtimes are linked as before.
function(_qe_test_flags name)
  if(QE_SANITIZE)
    target_compile_options(${name} PRIVATE -O0 -fno-sanitize=undefined,float-cast-overflow
                           -fno-sanitize-address-use-after-scope)
  endif()
  target_compile_definitions(${name} PRIVATE _REENTRANT GTEST_HAS_PTHREAD=1)
endfunction()

function(qe_test_compile_options name)
  _qe_test_flags(${name})
  # A benchmark-only build (./bench.sh) has no GoogleTest: its benchmarks
  # take the libraries' header instead (qe_share_library_pch).
  if(TARGET GTest::gtest AND QE_SHARED_PCH)
    qe_test_pch_target()
    target_precompile_headers(${name} REUSE_FROM qe_test_pch)
  endif()
endfunction()

# One line per library: name, the folders of its sources and what it links
# (DEPS and PRIVATE_DEPS), fields split by '|', items by ','.
function(_qe_record_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(folders)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(folder "${source}" DIRECTORY)
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${folder}")
    list(APPEND folders "${folder}")
  endforeach()
  list(REMOVE_DUPLICATES folders)
  list(SORT folders)
  list(JOIN folders "," folders)
  list(JOIN ARG_DEPS "," deps)
  set_property(GLOBAL APPEND PROPERTY QE_LIBRARY_RECORD "${name}|${folders}|${deps}")
endfunction()

# Writes the libraries recorded so far to FILE (tools/scripts/check_layout.py reads it).
function(qe_write_library_record file)
  get_property(records GLOBAL PROPERTY QE_LIBRARY_RECORD)
  list(JOIN records "\n" text)
  file(CONFIGURE OUTPUT "${file}" CONTENT "${text}\n" @ONLY)
endfunction()

function(qe_library name)
  cmake_parse_arguments(ARG "WHOLE_ARCHIVE" "" "DIRS;DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  foreach(skip IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${skip}/")
  endforeach()
  if(ARG_WHOLE_ARCHIVE)
    qe_whole_archive_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS} PRIVATE_DEPS ${ARG_PRIVATE_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  _qe_record_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
endfunction()

function(qe_whole_archive_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name}_archive STATIC ${ARG_SOURCES})
  target_link_libraries(${name}_archive PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}_archive>")
  _qe_record_library(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
endfunction()

# One CTest entry per shard of a GoogleTest program, each shard one process.
# A process per test case paid the sanitizers' start-up, the GL context and
# the leak check at exit for each of some two thousand cases: most of the
# test phase's CPU time. Every program passes run as one process, so shards
# only spread a long program over cores (GoogleTest deals the cases round
# robin). Run a single case with the program's own --gtest_filter.
function(qe_add_gtest name)
  cmake_parse_arguments(ARG "" "SHARDS" "ENVIRONMENT" ${ARGN})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    if(ARG_SHARDS EQUAL 1)
      set(test ${name})
    else()
      set(test ${name}.${index})
    endif()
    add_test(NAME ${test} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${test} PROPERTIES ENVIRONMENT
      "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index};${ARG_ENVIRONMENT}")
  endforeach()
endfunction()

function(qe_test name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS;EXCLUDE" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  foreach(skip IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${skip}/")
  endforeach()
  if(NOT sources)
    return()  # a test folder that has no tests yet
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qe_test_support GTest::gtest GTest::gmock)
  qe_test_compile_options(${name})
  list(LENGTH sources count)
  # Test sources build sixteen to a translation unit: most of their compile
  # time is code for the same GoogleTest and library templates, which one
  # unit then makes once instead of sixteen times. Each source keeps its own
  # names inside QE_TEST_FILE_SCOPE, which CMake makes unique per source
  # (tools/scripts/scope_test_files.py puts a new test file's code in it).
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${QE_UNITY_TESTS}
    UNITY_BUILD_BATCH_SIZE ${QE_TEST_UNITY_BATCH_SIZE} UNITY_BUILD_UNIQUE_ID QE_TEST_FILE_SCOPE)
  # A program of many sources is split into shards for wall time on many
  # cores; one shard per dozen sources, at most four.
  math(EXPR shards "${count} / 12")
  if(shards LESS 1)
    set(shards 1)
  elseif(shards GREATER 4)
    set(shards 4)
  endif()
  qe_add_gtest(${name} SHARDS ${shards}
    ENVIRONMENT "QE_TEST_DATA=${PROJECT_SOURCE_DIR}/data" "QE_CONTENT_DIR=${QE_CONTENT_DIR}")
endfunction()

function(qe_thread_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT QE_SANITIZE_THREAD)
    return()
  endif()
  list(TRANSFORM ARG_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qe_test_support GTest::gtest GTest::gmock)
endfunction()

function(qe_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
  # The sanitizer build only smoke-runs them (their figures come from the
  # optimised ./bench.sh build): their own sources compile as the tests' do.
  qe_test_compile_options(${name})
  if(QE_BUILD_TESTS)
    add_test(NAME ${name}.smoke COMMAND ${name} --benchmark_min_time=0.001)
    # The longest entries (tens of seconds under the sanitizers): started
    # first, so they do not run alone at the end of a CTest run.
    # A benchmark that cannot set up its job reports an error and runs
    # nothing; the smoke run fails on it so a broken fixture is seen.
    # QE_BENCH_SMOKE lets a benchmark with a costly fixture make a smaller one
    # (bench/support/Smoke.h): the smoke run checks that it runs, not its time.
    set_tests_properties(${name}.smoke PROPERTIES LABELS bench COST 1000
                         FAIL_REGULAR_EXPRESSION "ERROR OCCURRED" ENVIRONMENT "QE_BENCH_SMOKE=1")
  endif()
endfunction()

# Libraries, tools and the programs take the common standard headers from one
# precompiled header (qe_lib_pch): their parse was some two fifths of a
# library unit's compile time. Called once, after every folder is added: each
# target of the build that compiles C++ and has no precompiled header of its
# own (the test-side targets reuse qe_test_pch) reuses it. Every such target
# is compiled with _REENTRANT, which the SDL libraries' flags define, so the
# header is taken everywhere (GCC refuses it where a macro it tests differs).
set(QE_LIB_PRECOMPILED_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <filesystem> <fstream> <functional>
  <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view> <thread>
  <unordered_map> <vector>)

# GCC only: clang refuses a header built without the -pthread of the targets
# that link Threads (the libFuzzer build, ./fuzz.sh, parses the headers).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(QE_SHARED_PCH ON)
else()
  set(QE_SHARED_PCH OFF)
endif()

function(_qe_targets_below dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _qe_targets_below(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# In the sanitizer builds the libraries, tools and programs are compiled at
# -O0 as well, all but these: the code the tests run hardest (the engine's
# core and drawing, the content tool that builds every package, the physics
# stepped in every program run), where -O0 under the sanitizers would cost
# the test run more than it saves the build. Elsewhere -O1 made the compile
# three times as long, half of a cold build, for run time the tests hardly
# spend there. GCC gives its flow-based warnings only when optimising, so
# these targets leave them to the optimised ./bench.sh build.
set(QE_SANITIZE_OPTIMISED_TARGETS qe_core qe_graphics qe_modelwriter qe_animwriter qe_packwriter
  qe_dmdwriter qcontent_lib qcontent wob_physics)

function(qe_share_library_pch)
  if(NOT QE_SHARED_PCH)
    return()
  endif()
  _qe_pch_unit(qe_lib_pch ${QE_LIB_PRECOMPILED_HEADERS})
  target_compile_definitions(qe_lib_pch PRIVATE _REENTRANT)
  set(sanitized OFF)
  if(QE_SANITIZE OR QE_SANITIZE_THREAD)
    set(sanitized ON)
    # GCC takes a precompiled header only where __OPTIMIZE__ is alike.
    _qe_pch_unit(qe_lib_pch_o0 ${QE_LIB_PRECOMPILED_HEADERS})
    target_compile_definitions(qe_lib_pch_o0 PRIVATE _REENTRANT)
    target_compile_options(qe_lib_pch_o0 PRIVATE -O0)
  endif()
  _qe_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(own OR reused)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    if(NOT sources)
      continue()
    endif()
    target_compile_definitions(${target} PRIVATE _REENTRANT)
    string(REGEX REPLACE "_archive$" "" library ${target})
    if(sanitized AND NOT library IN_LIST QE_SANITIZE_OPTIMISED_TARGETS)
      target_compile_options(${target} PRIVATE -O0)
      target_precompile_headers(${target} REUSE_FROM qe_lib_pch_o0)
    else()
      target_precompile_headers(${target} REUSE_FROM qe_lib_pch)
    endif()
  endforeach()
endfunction()
