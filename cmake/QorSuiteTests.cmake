# Run by CTest before the tests (see qor_test in Qor.cmake): lists a test program's cases with
# --gtest_list_tests and registers one CTest test per GoogleTest suite, run as one process through
# --gtest_filter. A sanitizer test program costs more to start and end than most of its cases take,
# so a process per case would spend most of the run starting processes.
#
# A typed suite's instances (Suite/0, Suite/1) stay together under the suite's name; a value-
# parameterised suite ("Instance/Suite") is one test with all its parameters. A suite named in
# tests/suite_shards.txt is split into that many shards (GoogleTest's own sharding) so that its
# minutes spread over the cores; the file also gives CTest the measured seconds of the long suites,
# which it uses to start them first on a checkout that has no timings of its own yet.
#
# PER_CASE keeps one test (and process) a case, "Suite.Case", for the programs whose cases cannot
# share a process: the window's web engine, for one, tears down its script machine only when a web
# view of an earlier case goes, and that teardown trips the sanitizer inside the system library.

function(qor_suite_tests)
    cmake_parse_arguments(Q "PER_CASE" "EXECUTABLE;WORKING_DIR;CTEST_FILE;TIMEOUT;SHARDS_FILE" "" ${ARGN})
    execute_process(COMMAND "${Q_EXECUTABLE}" --gtest_list_tests
        WORKING_DIRECTORY "${Q_WORKING_DIR}" TIMEOUT ${Q_TIMEOUT}
        OUTPUT_VARIABLE output RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Listing the tests of ${Q_EXECUTABLE} failed (${result}):\n${output}")
    endif()

    # Measured seconds and shard counts of the long suites: "Suite seconds shards".
    if(EXISTS "${Q_SHARDS_FILE}")
        file(STRINGS "${Q_SHARDS_FILE}" rows REGEX "^[^#]")
        foreach(row IN LISTS rows)
            string(REGEX MATCH "^([^ ]+) +([0-9]+) +([0-9]+)" _ "${row}")
            if(CMAKE_MATCH_1)
                set(seconds_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
                set(shards_${CMAKE_MATCH_1} ${CMAKE_MATCH_3})
            endif()
        endforeach()
    endif()

    # Groups in listing order: the group's name, its filter, its number of runnable cases.
    string(REPLACE ";" "\\;" output "${output}")
    string(REPLACE "\n" ";" lines "${output}")
    set(groups)
    set(group "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
            set(suite "${CMAKE_MATCH_1}")
            if(Q_PER_CASE)
                set(group "${suite}")
                continue()
            endif()
            # Typed suites list as Suite/0, Suite/1 ...: one group under the suite's name.
            string(REGEX REPLACE "/[0-9]+$" "" group "${suite}")
            if(NOT DEFINED filter_${group})
                list(APPEND groups "${group}")
                set(filter_${group} "${suite}.*")
                set(cases_${group} 0)
            else()
                list(FIND filter_${group} "${suite}.*" seen)
                if(seen EQUAL -1)
                    list(APPEND filter_${group} "${suite}.*")
                endif()
            endif()
        elseif(group AND line MATCHES "^  ([^ ]+)")
            set(case "${CMAKE_MATCH_1}")
            if(case MATCHES "^DISABLED_" OR suite MATCHES "(^|/)DISABLED_")
                continue()
            endif()
            if(Q_PER_CASE)
                # A program whose cases cannot share a process: one test a case, as "Suite.Case".
                list(APPEND groups "${suite}.${case}")
                set(filter_${suite}.${case} "${suite}.${case}")
                set(cases_${suite}.${case} 1)
            else()
                math(EXPR cases_${group} "${cases_${group}} + 1")
            endif()
        endif()
    endforeach()

    # Skipped (a window test without a display) only when every case was skipped: GoogleTest's
    # summary then ends with the skipped list, and a failure or a sanitizer report would follow it.
    set(skipped [==["\\[  PASSED  \\] 0 tests\\.\n(\\[  SKIPPED \\][^\n]*\n)+$"]==])
    set(script "")
    foreach(group IN LISTS groups)
        if(cases_${group} EQUAL 0)
            continue()
        endif()
        list(JOIN filter_${group} ":" filter)
        set(shards 1)
        set(cost "")
        if(DEFINED shards_${group})
            set(shards ${shards_${group}})
            math(EXPR cost "${seconds_${group}} / ${shards}")
        endif()
        # A case used to get 120 s on its own; a suite gets that plus half a minute a case.
        math(EXPR timeout "120 + 30 * ${cases_${group}} / ${shards}")
        # A few long cases (many processes a case) outrun that: give a measured suite three times
        # its measured share, which a loaded two-core run still meets.
        if(cost)
            math(EXPR measured "3 * ${cost}")
            if(measured GREATER timeout)
                set(timeout ${measured})
            endif()
        endif()
        foreach(index RANGE 1 ${shards})
            set(name "${group}")
            set(env "")
            if(shards GREATER 1)
                set(name "${group}#${index}of${shards}")
                math(EXPR zero_based "${index} - 1")
                set(env "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${zero_based}")
            endif()
            string(APPEND script
                "add_test([==[${name}]==] [==[${Q_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
                "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${Q_WORKING_DIR}]==]"
                " TIMEOUT ${timeout} SKIP_REGULAR_EXPRESSION ${skipped}")
            if(env)
                string(APPEND script " ENVIRONMENT [==[${env}]==]")
            endif()
            if(cost)
                string(APPEND script " COST ${cost}")
            endif()
            string(APPEND script ")\n")
        endforeach()
    endforeach()
    file(WRITE "${Q_CTEST_FILE}" "${script}")
endfunction()
