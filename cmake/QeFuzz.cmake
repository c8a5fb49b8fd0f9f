# Fuzz targets: every fuzz/*.cpp is one target (see fuzz/FuzzTarget.h). The
# libFuzzer programs (fuzz/CMakeLists.txt, QE_FUZZ builds) and the replay
# test of the test build (tests/fuzz) compile the same files.
#
#   qe_fuzz_link(TARGET)
#     Links what a target file may use: every parser's library, the writers
#     that make the seeds, and the logic types the logic tests build with.
set(QE_FUZZ_DIR ${PROJECT_SOURCE_DIR}/fuzz)
file(GLOB QE_FUZZ_TARGET_SOURCES CONFIGURE_DEPENDS ${QE_FUZZ_DIR}/*.cpp)

# The menu rig (tests/wob/WOB_GUI/rig, .cc so the test program's glob leaves
# it out): GUI packages made at test time, the test screen-layer handler and
# the GUI kit's frame driver, for the menus' tests, fuzz target and
# benchmark. Made once, by whichever of them asks first.
function(qe_menus_rig_library)
  if(TARGET wob_menus_rig OR NOT TARGET wob_menus)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/wob/WOB_GUI/rig/*.cc)
  # The menu-set and pause-menu rigs use the component movies' helpers,
  # whose names the message-box rig's own helpers share: they keep units of
  # their own.
  set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/wob/WOB_GUI/rig/MenuSetRig.cc
    ${PROJECT_SOURCE_DIR}/tests/wob/WOB_GUI/rig/PauseMenuRig.cc PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  add_library(wob_menus_rig STATIC ${sources} ${PROJECT_SOURCE_DIR}/tests/wob/GUI/support/FrameDriver.cpp)
  target_link_libraries(wob_menus_rig PUBLIC wob_menus qe_packwriter qe_modelwriter qe_animwriter guifont_writer)
  target_include_directories(wob_menus_rig PUBLIC ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/wob/GUI/support)
  qe_test_compile_options(wob_menus_rig)
endfunction()

# The result screens' rig (tests/wob/WOB_GUI/ResultScreens/rig, .cc so the
# program's glob leaves it out): leaderboard movies and configurations made
# in code, the local game service's pages, a recording sound list; for the
# result screens' tests, fuzz targets and benchmark.
function(qe_results_rig_library)
  if(TARGET wob_results_rig OR NOT TARGET wob_results)
    return()
  endif()
  qe_menus_rig_library()
  # Its fixture is GoogleTest's; benchmarks link it too.
  if(NOT TARGET GTest::gtest)
    find_package(GTest REQUIRED)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/wob/WOB_GUI/ResultScreens/rig/*.cc)
  add_library(wob_results_rig STATIC ${sources})
  target_link_libraries(wob_results_rig PUBLIC wob_results wob_menus_rig GTest::gtest)
  qe_test_compile_options(wob_results_rig)
endfunction()

function(qe_fuzz_link target)
  if(NOT TARGET qe_fuzz_logic_types)
    tessel_logic_library(qe_fuzz_logic_types
      SOURCES ${PROJECT_SOURCE_DIR}/tests/wob/CTessel/Common/TestLogicTypes.cpp
      DEPS tessel_common)
    target_include_directories(qe_fuzz_logic_types_archive PUBLIC ${PROJECT_SOURCE_DIR}/tests/wob/CTessel/Common)
  endif()
  file(GLOB support CONFIGURE_DEPENDS ${QE_FUZZ_DIR}/support/*.cpp)
  list(FILTER support EXCLUDE REGEX "/LibFuzzerMain.cpp$")
  # The test classes of the object-builder and script tests, whose records
  # register from static objects: compiled into the program itself.
  target_sources(${target} PRIVATE ${support} ${PROJECT_SOURCE_DIR}/tests/wob/GUI/RTISystem/TestClasses.cpp)
  # The logic tests' host with string tables (the number formats' target).
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/logic/RigHost.cpp)
  # Seed makers may start from the fixtures under data/, and from the
  # packages the build makes of them.
  target_compile_definitions(${target} PRIVATE QE_FUZZ_DATA_DIR="${PROJECT_SOURCE_DIR}/data"
    QE_FUZZ_CONTENT_DIR="${QE_CONTENT_DIR}")
  if(TARGET pinball_data)
    add_dependencies(${target} pinball_data)
  endif()
  target_include_directories(${target} PRIVATE ${QE_FUZZ_DIR} ${PROJECT_SOURCE_DIR}/wob/src
    ${PROJECT_SOURCE_DIR}/tests/wob/GUI/RTISystem ${PROJECT_SOURCE_DIR}/tests)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  # A reader in a library not listed here joins the list with its target.
  qe_menus_rig_library()
  qe_results_rig_library()
  foreach(lib qe_core qe_graphics qe_packwriter tslc_lib platformlib tessel_common tessel_objects tessel_rgx qe_rti wob_gui wob_tablelist wob_online wob_physics wob_table wob_table_sample wob_shell wob_dotmatrix qe_modelwriter qe_animwriter qe_dmdwriter qcontent_lib guifont_writer wob_menus wob_menus_rig wob_results wob_results_rig)
    if(TARGET ${lib})
      target_link_libraries(${target} PRIVATE ${lib})
    endif()
  endforeach()
  target_link_libraries(${target} PRIVATE qe_fuzz_logic_types)
endfunction()
