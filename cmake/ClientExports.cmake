# Writes the version script of libqor-client.so: the program's entry and the names the window
# module and the web engine's module take from the application, and nothing else. Everything else stays local to the library,
# above all its copies of the standard library's templates: the program loads the library with
# global names, and the system libraries it maps after it (GTK, WebKit) must keep their own code.
#
# The modules' names are read from the built modules: what each leaves undefined, and the
# objects it defines weakly (type information, vtables, static members of inline code), which must
# be one object in the process, the application's. Names of the C++ runtime and the standard
# library (std, __gnu_cxx, __cxxabiv1, operator new and delete) are never exported.
#
# cmake -DNM=<nm> "-DMODULES=<module>;<module>..." -DOUT=<file> -P ClientExports.cmake (none: the entry alone)
set(names "")
foreach(module IN LISTS MODULES)
    execute_process(COMMAND ${NM} -D --format=posix ${module} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cannot list the names of ${module}")
    endif()
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "^(_Z[^ @]+)(@[^ ]*)? ([UVu]) ")
            continue()
        endif()
        set(name ${CMAKE_MATCH_1})
        # The runtime's and the standard library's own: St, NSt, NKSt, (TV|TI|TS|TT)...St, and the
        # operators new (nw, na) and delete (dl, da).
        if(name MATCHES "^_Z(T[VISTH])?N?K?St" OR name MATCHES "^_Z(T[VISTH])?N?K?(9__gnu_cxx|10__cxxabiv1)"
           OR name MATCHES "^_Z(nw|na|dl|da)")
            continue()
        endif()
        list(APPEND names "${name}")
    endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
# Besides the entry, the X extension library's question that the window answers for cairo
# (platform/window/NoSharedMemoryPool.cpp), when the library defines it.
set(text "{\n  global:\n    qor_client_main;\n    XShmQueryExtension;\n")
foreach(name IN LISTS names)
    string(APPEND text "    ${name};\n")
endforeach()
string(APPEND text "  local: *;\n};\n")
# Rewritten only when it changes, so an unchanged list does not link the library again.
if(EXISTS ${OUT})
    file(READ ${OUT} old)
    if(old STREQUAL text)
        return()
    endif()
endif()
file(WRITE ${OUT} "${text}")
