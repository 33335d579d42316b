include(GoogleTest)

# parlando_add_test(<name> SOURCES ... LIBS ... [QT] [LABELS ...] [TIMEOUT s])
# One test executable per subsystem; each gtest case becomes a ctest entry.
# QT: the tests create widgets, so they run on the offscreen platform.
# SOUND: the tests use the private sound server; they run one at a time.
function(parlando_add_test name)
  cmake_parse_arguments(T "QT;SOUND" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock app_options)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # One value per property: gtest_discover_tests flattens the properties into
  # one list, so a list value would swallow the properties after it (the
  # timeout and the sound server's lock were lost that way).
  set(props ENVIRONMENT "PARLANDO_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/fixtures" TIMEOUT ${T_TIMEOUT})
  if(T_QT)
    list(APPEND props ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen")
  endif()
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_SOUND)
    list(APPEND props RESOURCE_LOCK sound_server)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES PROPERTIES ${props})
endfunction()
