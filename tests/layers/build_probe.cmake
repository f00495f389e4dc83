# Builds one target of the build tree and checks the outcome.
#   cmake -DBUILD_DIR=... -DTARGET=... -DEXPECT=fail|pass [-DMISSING=header] -P build_probe.cmake
# With EXPECT=fail the build must fail, and because MISSING cannot be found
# (not for some unrelated reason).
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "pass")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TARGET} should build but did not:\n${output}")
  endif()
  message(STATUS "${TARGET} builds")
else()
  if(result EQUAL 0)
    message(FATAL_ERROR "${TARGET} built, yet it includes ${MISSING} from a layer above its own")
  endif()
  string(FIND "${output}" "${MISSING}: No such file" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${TARGET} failed, but not for want of ${MISSING}:\n${output}")
  endif()
  message(STATUS "${TARGET} does not build: ${MISSING} is out of its reach")
endif()
