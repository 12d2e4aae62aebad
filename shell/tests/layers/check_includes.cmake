cmake_minimum_required(VERSION 3.20)
# Fails when a source file under FOLDER includes a header of a layer it must not know.
#   cmake -DFOLDER=<folder> -DALLOWED="platform;support" -DLAYERS="app;net;..." -P check_includes.cmake
# Quoted and angle-bracket includes count alike; leading "../" and "./" parts are ignored, so
# "../app/commands.h" is caught as well.
foreach(required FOLDER ALLOWED LAYERS)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "check_includes.cmake needs -D${required}=...")
    endif()
endforeach()

file(GLOB_RECURSE sources LIST_DIRECTORIES false
     "${FOLDER}/*.h" "${FOLDER}/*.hpp" "${FOLDER}/*.cpp" "${FOLDER}/*.cc" "${FOLDER}/*.mm" "${FOLDER}/*.in")
if(NOT sources)
    message(FATAL_ERROR "no sources under ${FOLDER}")
endif()

set(violations "")
foreach(source ${sources})
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
        if(NOT line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
            continue()
        endif()
        set(included "${CMAKE_MATCH_1}")
        string(REGEX REPLACE "^(\\.\\.?/)+" "" included "${included}")
        string(REGEX MATCH "^[^/]+" first "${included}")
        if(first STREQUAL included) # a header without a folder: the system's or a neighbour's
            continue()
        endif()
        if(first IN_LIST LAYERS AND NOT first IN_LIST ALLOWED)
            file(RELATIVE_PATH shown "${FOLDER}" "${source}")
            string(APPEND violations "\n  ${shown}: ${line}")
        endif()
    endforeach()
endforeach()

if(violations)
    message(FATAL_ERROR "${FOLDER} includes headers of layers above it (allowed: ${ALLOWED}):${violations}")
endif()
message(STATUS "${FOLDER}: includes only ${ALLOWED} of the shell's own folders")
