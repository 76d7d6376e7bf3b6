# Build helpers shared by every folder. A folder's CMakeLists.txt is usually one call:
#   qor_library(qor_clib SYSTEM_DEPS OpenSSL::Crypto)
#   qor_test(clib DEPS qor_clib)

find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

find_program(QOR_CCACHE ccache)
if(QOR_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER ${QOR_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${QOR_CCACHE})
endif()

# lld links a 150 MB sanitizer test program in well under half the time GNU ld takes, and a build
# links some ninety programs; where it is missing the default linker does the same job.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld QOR_HAVE_LLD)
if(QOR_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# Every target of ours includes from the project root ("clib/clib.h", "Classes/Net/Hub/EGetData.h").
add_library(qor_options INTERFACE)
target_include_directories(qor_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(qor_options INTERFACE -Wall -Wextra)
# The test build stops on a warning, so the tree stays free of them.
option(QOR_WERROR "Treat compiler warnings as errors" OFF)
if(QOR_WERROR)
    target_compile_options(qor_options INTERFACE -Werror)
endif()
target_link_libraries(qor_options INTERFACE Threads::Threads)
# Position-independent code would otherwise let every exported function be replaced at load time,
# which keeps the compiler from inlining or calling directly within a file; nothing of ours is meant
# to be interposed.
target_compile_options(qor_options INTERFACE -fno-semantic-interposition)
if(QOR_SANITIZE)
    target_compile_options(qor_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(qor_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
    # A float cast to an integer it does not fit is undefined, and GCC's "undefined" leaves that
    # check out: a server's absurd number would otherwise pass the sanitizer runs unseen.
    include(CheckCXXCompilerFlag)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=float-cast-overflow)
    check_cxx_compiler_flag(-fsanitize=float-cast-overflow QOR_HAVE_FLOAT_CAST_CHECK)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(QOR_HAVE_FLOAT_CAST_CHECK)
        target_compile_options(qor_options INTERFACE -fsanitize=float-cast-overflow)
        target_link_options(qor_options INTERFACE -fsanitize=float-cast-overflow)
    endif()
    # A position-independent sanitizer program carries millions of relative relocations that every
    # start applies, a third of starting a test program (which happens once a suite); a program of
    # the sanitizer build has no use for a random load address.
    target_link_options(qor_options INTERFACE $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

if(QOR_TSAN)
    target_compile_options(qor_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(qor_options INTERFACE -fsanitize=thread)
endif()

if(QOR_FUZZ)
    # Libraries carry coverage instrumentation so libFuzzer is guided by the code under test.
    target_compile_options(qor_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Sources of a folder: its own *.cpp/*.c, plus those of the sub-folders named in SUBDIRS.
function(_qor_sources out)
    cmake_parse_arguments(S "" "" "SUBDIRS;EXCLUDE" ${ARGN})
    set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    foreach(sub IN LISTS S_SUBDIRS)
        list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.c)
    endforeach()
    file(GLOB files CONFIGURE_DEPENDS ${globs})
    foreach(ex IN LISTS S_EXCLUDE)
        list(FILTER files EXCLUDE REGEX "${ex}")
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# qor_library(name [UNITY] [SUBDIRS dir...] [EXCLUDE regex...] [DEPS target...] [SYSTEM_DEPS target...])
# One static library per source folder. DEPS are public: what a library's headers include, its
# users see too. Third-party targets go in SYSTEM_DEPS so their headers stay out of our warnings.
# UNITY compiles the library's sources eight to a file (with QOR_UNITY, the default): the standard
# headers are most of each file's compile time, so this halves a cold build. Such a library keeps
# its file-local names distinct across its files (one definition of a shared helper, in a header).
function(qor_library name)
    cmake_parse_arguments(L "UNITY" "" "SUBDIRS;EXCLUDE;DEPS;SYSTEM_DEPS" ${ARGN})
    _qor_sources(srcs SUBDIRS ${L_SUBDIRS} EXCLUDE ${L_EXCLUDE})
    if(NOT srcs)
        # A folder whose code has not landed yet (or is header-only) is an interface library.
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE qor_options ${L_DEPS} ${L_SYSTEM_DEPS})
        return()
    endif()
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC qor_options ${L_DEPS} ${L_SYSTEM_DEPS})
    if(QOR_UNITY AND L_UNITY)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
endfunction()

# How test code compiles. It is unoptimised (the libraries under test keep the build's level): code
# generation is most of a test file's compile time, and CI builds everything on two cores. Every
# test program compiles alike, -pthread included, because GCC takes a precompiled header only into
# a compile whose macros match the one that made it.
# GCC warns of a fixture in an anonymous namespace whenever its file is not the one compiled, as
# in a unity batch, though such a fixture is meant to stay in its file.
# A test program goes into no shared library, so its code is compiled as the compiler's default,
# not position-independent: the precompiled header (an object library, which would get -fPIC)
# and the programs (which would get -fPIE) then agree, as GCC requires to use it.
function(_qor_test_compile target)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${target} PRIVATE -O0 -pthread $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    # Calls, not the folders themselves: a compile line naming the checkout would keep every other
    # checkout from reusing this one's cached objects.
    target_compile_definitions(${target} PRIVATE
        QOR_SOURCE_DIR=qorTestSourceDir\(\) QOR_BINARY_DIR=qorTestBinaryDir\(\))
endfunction()

# The one precompiled header of the test programs, made by a target of its own on first use.
function(_qor_test_pch)
    if(TARGET qor_test_pch)
        return()
    endif()
    add_library(qor_test_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/paths/qor_test_pch.cpp)
    target_link_libraries(qor_test_pch PRIVATE qor_options qor_test_paths GTest::gmock GTest::gtest)
    _qor_test_compile(qor_test_pch)
    target_precompile_headers(qor_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <qor_test_paths.h>)
endfunction()

# qor_test(folder [PER_CASE] [SUBDIRS dir...] [DEPS target...])
# One GoogleTest executable per tested folder, "test_<folder>", each suite its own CTest entry.
# Tests find the shipped files through QOR_SOURCE_DIR (tests/paths/qor_test_paths.h).
# With QOR_UNITY the test files compile eight to a file, as the libraries do: a test file's compile
# is mostly the headers it parses. So a test file's own helpers, fixtures and macros keep names of
# their own across its program's files, and helpers several files share live once in a header.
function(qor_test folder)
    cmake_parse_arguments(T "PER_CASE" "" "SUBDIRS;EXCLUDE;DEPS" ${ARGN})
    _qor_sources(srcs SUBDIRS ${T_SUBDIRS} EXCLUDE ${T_EXCLUDE})
    if(NOT srcs)
        return()
    endif()
    string(REPLACE "/" "_" flat ${folder})
    set(exe test_${flat})
    add_executable(${exe} ${srcs})
    target_link_libraries(${exe} PRIVATE qor_options qor_test_paths ${T_DEPS} GTest::gmock GTest::gtest_main)
    _qor_test_compile(${exe})
    # The GoogleTest headers, parsed by every test file, are precompiled once for all the programs.
    _qor_test_pch()
    target_precompile_headers(${exe} REUSE_FROM qor_test_pch)
    if(QOR_UNITY)
        set_target_properties(${exe} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
    set(per_case "")
    if(T_PER_CASE)
        set(per_case PER_CASE)
    endif()
    _qor_suite_tests(${exe} "${per_case}")
endfunction()

# One CTest test per GoogleTest suite of a test program (cmake/QorSuiteTests.cmake), listed when
# CTest starts and the program is newer than its list, so that a build runs no test program.
set(_QOR_SUITE_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QorSuiteTests.cmake)
# PER_CASE (see there) keeps one test a case.
function(_qor_suite_tests exe per_case)
    set(base ${CMAKE_CURRENT_BINARY_DIR}/${exe})
    set(list_file ${base}_suites.cmake)
    file(GENERATE OUTPUT ${base}_include.cmake CONTENT
"if(EXISTS [==[$<TARGET_FILE:${exe}>]==])
  if(NOT EXISTS [==[${list_file}]==] OR
     NOT [==[${list_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${exe}>]==] OR
     NOT [==[${list_file}]==] IS_NEWER_THAN [==[${PROJECT_SOURCE_DIR}/tests/suite_shards.txt]==] OR
     NOT [==[${list_file}]==] IS_NEWER_THAN [==[${_QOR_SUITE_TESTS_SCRIPT}]==])
    include([==[${_QOR_SUITE_TESTS_SCRIPT}]==])
    qor_suite_tests(EXECUTABLE [==[$<TARGET_FILE:${exe}>]==] WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]
        CTEST_FILE [==[${list_file}]==] TIMEOUT 60 SHARDS_FILE [==[${PROJECT_SOURCE_DIR}/tests/suite_shards.txt]==] ${per_case})
  endif()
  include([==[${list_file}]==])
else()
  add_test(${exe}_NOT_BUILT ${exe}_NOT_BUILT)
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()
