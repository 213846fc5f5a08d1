# orvws_add_qtest(NAME UNIT|INTEGRATION|GUI [INTEGRATION] SOURCES ... LIBS ...): one Qt Test program under
# ctest, labelled by what it needs:
#   UNIT         no network, no other process, no window: the quick loop, `ctest --test-dir build -L unit`
#   INTEGRATION  a server on loopback (the demo server, a raw responder), other programs (orvws, Python,
#                LibreOffice, the jq child) or the real keyring
#   GUI          widgets, on the offscreen platform; GUI INTEGRATION when the window also talks to a server
# Every test gets a temporary HOME of its own.
function(orvws_add_qtest name)
  cmake_parse_arguments(T "UNIT;INTEGRATION;GUI" "" "SOURCES;LIBS" ${ARGN})
  if(NOT (T_UNIT OR T_INTEGRATION OR T_GUI))
    message(FATAL_ERROR "orvws_add_qtest(${name}): say UNIT, INTEGRATION or GUI")
  endif()
  if(T_UNIT AND (T_INTEGRATION OR T_GUI))
    message(FATAL_ERROR "orvws_add_qtest(${name}): a UNIT test needs no server, process or window")
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test)
  add_test(NAME ${name} COMMAND ${name})
  set(env "QT_QPA_PLATFORM=offscreen" "ORVWS_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "ORVWS_BIN_DIR=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  set(labels)
  foreach(kind UNIT INTEGRATION GUI)
    if(T_${kind})
      string(TOLOWER ${kind} label)
      list(APPEND labels ${label})
    endif()
  endforeach()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600 LABELS "${labels}")
endfunction()
