# The one version of every Ferrite program, worked out anew at each build:
#   BASE.COUNT+gHASH        a checkout: BASE is project()'s version, COUNT the commits up to
#                           HEAD and HASH its abbreviated name; ".dirty" is added when tracked
#                           files differ from HEAD
#   BASE+gHASH              a shallow clone, whose count of commits would be wrong
#   the first line of VERSION   a source tree without its history (a release tarball)
#   BASE+unknown            neither
# Every commit that lands adds to COUNT, so the versions compare in the order of the commits
# as Debian versions (dpkg --compare-versions), and a rebuilt package upgrades the installed
# one. BASE+unknown and BASE+gHASH sort below every counted version of the same BASE.
#
# Run as cmake -DSOURCE_DIR=... -DOUTPUT_DIR=... -DBASE_VERSION=... -P FerriteVersion.cmake
# (at configure time and again before every build). It writes into OUTPUT_DIR, each only when
# its text changes, so that a build of an unchanged commit compiles and links nothing again:
#   FerriteVersion.h      #define FERRITE_VERSION "..."
#   FerriteVersion.txt    the version alone, for scripts and tests
#   FerriteVersionInfo.cmake   FERRITE_VERSION and FERRITE_VERSION_DATE (the commit's day,
#                         YYYY-MM-DD; empty without history), for the pages and the package
cmake_minimum_required(VERSION 3.16)

function(RunGit Result)
    execute_process(COMMAND git -C "${SOURCE_DIR}" ${ARGN}
        RESULT_VARIABLE Status OUTPUT_VARIABLE Output ERROR_QUIET
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(Status EQUAL 0)
        set(${Result} "${Output}" PARENT_SCOPE)
    else()
        set(${Result} "" PARENT_SCOPE)
    endif()
endfunction()

# The checkout's version, when SOURCE_DIR is the top of a git work tree (not a tarball unpacked
# inside some other repository).
function(VersionFromGit Version Date)
    set(${Version} "" PARENT_SCOPE)
    find_program(GIT_PROGRAM git)
    if(NOT GIT_PROGRAM)
        return()
    endif()
    RunGit(Top rev-parse --show-toplevel)
    get_filename_component(Top "${Top}" REALPATH)
    get_filename_component(Source "${SOURCE_DIR}" REALPATH)
    if(NOT Top STREQUAL Source)
        return()
    endif()
    RunGit(Hash rev-parse --short=10 HEAD)
    RunGit(Shallow rev-parse --is-shallow-repository)
    RunGit(Count rev-list --count HEAD)
    RunGit(Changed status --porcelain --untracked-files=no)
    RunGit(Day log -1 --format=%cd --date=format:%Y-%m-%d HEAD)
    if(Hash STREQUAL "")
        return()
    endif()
    if(Shallow STREQUAL "true" OR Count STREQUAL "")
        set(Text "${BASE_VERSION}+g${Hash}")
    else()
        set(Text "${BASE_VERSION}.${Count}+g${Hash}")
    endif()
    if(NOT Changed STREQUAL "")
        string(APPEND Text ".dirty")
    endif()
    set(${Version} "${Text}" PARENT_SCOPE)
    set(${Date} "${Day}" PARENT_SCOPE)
endfunction()

# The version a tarball carries in its VERSION file: one line of the characters a Debian
# version may hold.
function(VersionFromFile Version)
    set(${Version} "" PARENT_SCOPE)
    if(EXISTS "${SOURCE_DIR}/VERSION")
        file(STRINGS "${SOURCE_DIR}/VERSION" Lines LIMIT_COUNT 1)
        if(Lines MATCHES "^[0-9][0-9A-Za-z.+~]*$")
            set(${Version} "${Lines}" PARENT_SCOPE)
        endif()
    endif()
endfunction()

# Writes Text to File only when File holds something else.
function(WriteChanged File Text)
    if(EXISTS "${File}")
        file(READ "${File}" Old)
        if(Old STREQUAL Text)
            return()
        endif()
    endif()
    file(WRITE "${File}" "${Text}")
endfunction()

VersionFromGit(FERRITE_VERSION FERRITE_VERSION_DATE)
if(FERRITE_VERSION STREQUAL "")
    set(FERRITE_VERSION_DATE "")
    VersionFromFile(FERRITE_VERSION)
endif()
if(FERRITE_VERSION STREQUAL "")
    set(FERRITE_VERSION "${BASE_VERSION}+unknown")
endif()

file(MAKE_DIRECTORY "${OUTPUT_DIR}")
WriteChanged("${OUTPUT_DIR}/FerriteVersion.h"
    "// Written by Source/FerriteVersion.cmake: the version of every Ferrite program.
#pragma once

#define FERRITE_VERSION \"${FERRITE_VERSION}\"
")
WriteChanged("${OUTPUT_DIR}/FerriteVersion.txt" "${FERRITE_VERSION}\n")
WriteChanged("${OUTPUT_DIR}/FerriteVersionInfo.cmake"
    "set(FERRITE_VERSION \"${FERRITE_VERSION}\")
set(FERRITE_VERSION_DATE \"${FERRITE_VERSION_DATE}\")
")
