# Fails when a source file includes a layer above its own. The layers, from the top:
# ui, then engine, then project and services, then outside (the guard for text from
# outside), then platform. The entry file at the
# root of Source may include any of them. Includes name a file beside the includer
# or a path from Source; a path climbing out with ".." would hide a layer, so it is refused.
#
# Usage: cmake -DSOURCE_DIR=<Source> -P CheckIncludeLayers.cmake

cmake_minimum_required(VERSION 3.22)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# For each area, the areas its files must not include.
set(forbidden_engine   ui)
set(forbidden_project  ui engine)
set(forbidden_services ui engine)
set(forbidden_outside  ui engine project services)
set(forbidden_platform ui engine project services outside)

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(violations "")

foreach(source IN LISTS sources)
    string(REGEX MATCH "^[^/]+/" area "${source}")
    string(REGEX REPLACE "/$" "" area "${area}")
    file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")

    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")

        if(included MATCHES "(^|/)\\.\\.(/|$)")
            list(APPEND violations "${source}: \"${included}\" climbs out of its folder")
            continue()
        endif()

        string(REGEX MATCH "^[^/]+" included_area "${included}")

        if(DEFINED forbidden_${area} AND included_area IN_LIST forbidden_${area})
            list(APPEND violations "${source}: ${area} includes ${included}")
        endif()
    endforeach()
endforeach()

list(LENGTH sources count)

if(violations)
    list(JOIN violations "\n  " report)
    message(FATAL_ERROR "Includes against the layers:\n  ${report}")
endif()

message(STATUS "${count} source files include only their own layer or those below it")
