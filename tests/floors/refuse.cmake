# Runs the floors' check on the fixture, where low/ includes high/, and
# expects a failure that names the file, the include and the README; the
# allowed includes (high/ of low/ and of itself) must not be named.
cmake_minimum_required(VERSION 3.16)

execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FIXTURE} -DROOMS=low,high -P ${CHECKER}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(result EQUAL 0)
    message(FATAL_ERROR "The check passed a tree where low/ includes high/:\n${output}")
endif()
set(expected "low/low.h includes \"high/high.h\", but low/README.md does not allow high/")
string(FIND "${output}" "${expected}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "The check failed without naming the fault (${expected}):\n${output}")
endif()
if(output MATCHES "high/high.h includes")
    message(FATAL_ERROR "The check refused an include that high/README.md allows:\n${output}")
endif()
