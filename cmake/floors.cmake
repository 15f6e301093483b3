# Keeps the floors between rooms: every #include "room/..." in a room's
# sources must name the room itself or one its README.md allows on its
# "May use:" line (the backquoted `room/` names up to "Used by:").
# Every target builds in one include root, so the compiler cannot refuse a
# wrong include itself; this script does.
#
#   cmake -DSOURCE_DIR=<tree> -DROOMS=app,judge,... -P floors.cmake
#
# Fails naming the file, the include and the README at fault.

cmake_minimum_required(VERSION 3.16)

if(NOT SOURCE_DIR OR NOT ROOMS)
    message(FATAL_ERROR "floors.cmake: SOURCE_DIR and ROOMS must both be given")
endif()
string(REPLACE "," ";" rooms "${ROOMS}")

# The rooms a room's README allows, read from its "May use:" line.
function(allowed_rooms room out)
    set(readme "${SOURCE_DIR}/${room}/README.md")
    if(NOT EXISTS "${readme}")
        message(FATAL_ERROR "${room}/README.md is missing: every room opens with a README "
            "saying what it owns and, on a \"May use:\" line, which rooms it may use")
    endif()
    file(READ "${readme}" text)
    string(FIND "${text}" "May use:" start)
    if(start EQUAL -1)
        message(FATAL_ERROR "${room}/README.md has no \"May use:\" line naming the rooms "
            "${room}/ may include")
    endif()
    string(SUBSTRING "${text}" ${start} -1 text)
    string(FIND "${text}" "Used by:" end)
    if(NOT end EQUAL -1)
        string(SUBSTRING "${text}" 0 ${end} text)
    endif()
    string(REGEX MATCHALL "`[a-z_]+/`" names "${text}")
    set(allowed ${room})
    foreach(name IN LISTS names)
        string(REGEX REPLACE "`([a-z_]+)/`" "\\1" name "${name}")
        if(NOT name IN_LIST rooms)
            message(FATAL_ERROR "${room}/README.md allows `${name}/`, which is no room")
        endif()
        list(APPEND allowed ${name})
    endforeach()
    set(${out} ${allowed} PARENT_SCOPE)
endfunction()

set(faults "")
foreach(room IN LISTS rooms)
    allowed_rooms(${room} allowed)
    file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
        "${SOURCE_DIR}/${room}/*.h" "${SOURCE_DIR}/${room}/*.hpp"
        "${SOURCE_DIR}/${room}/*.cpp" "${SOURCE_DIR}/${room}/*.c")
    foreach(source IN LISTS sources)
        file(STRINGS "${SOURCE_DIR}/${source}" includes
            REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][a-z_]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" header "${line}")
            string(REGEX REPLACE "/.*$" "" used "${header}")
            if(used IN_LIST rooms AND NOT used IN_LIST allowed)
                list(JOIN allowed "/, " allowed_text)
                string(APPEND faults "${source} includes \"${header}\", but ${room}/README.md "
                    "does not allow ${used}/ (${room}/ may use ${allowed_text}/)\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "An include crosses a floor:\n${faults}"
        "Include only what the room's README allows, or change the README if the room "
        "now rightly uses another.")
endif()
