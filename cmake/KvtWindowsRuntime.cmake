# What a cross-built Windows program needs beside it: the Qt libraries, the
# plugins Qt loads at run time and the MinGW runtime. On a Windows host
# windeployqt does this; Qt builds that tool only there, so a cross build
# gathers the files itself.
#
#   kvt_install_windows_runtime(<target> DESTINATION <dir>)
#
# Every file is stripped once, at build time, into a staging folder, and
# installed from there beside the program.

# The plugin types a widgets program loads; every plugin of these types that
# this Qt has is shipped, except the platforms other than Windows' own.
set(kvt_windows_plugin_types platforms styles imageformats)
set(kvt_windows_platform_plugin qwindows)

function(kvt_install_windows_runtime target)
    cmake_parse_arguments(arg "" "DESTINATION" "" ${ARGN})
    if(NOT arg_DESTINATION)
        message(FATAL_ERROR "kvt_install_windows_runtime: DESTINATION is required")
    endif()

    # Pairs of source file and subfolder ("." for the program's own folder).
    set(files)
    set(platform_found FALSE)
    foreach(module Core Gui Widgets)
        get_target_property(dll Qt6::${module} LOCATION)
        list(APPEND files "${dll}" ".")
    endforeach()

    foreach(module Gui Widgets)
        get_target_property(plugins Qt6::${module} QT_PLUGINS)
        foreach(plugin IN LISTS plugins)
            get_target_property(type Qt6::${plugin} QT_PLUGIN_TYPE)
            get_target_property(dll Qt6::${plugin} LOCATION)
            get_filename_component(name "${dll}" NAME_WE)
            if(NOT type IN_LIST kvt_windows_plugin_types
               OR (type STREQUAL "platforms" AND NOT name STREQUAL kvt_windows_platform_plugin))
                continue()
            endif()
            list(APPEND files "${dll}" "${type}")
            if(type STREQUAL "platforms")
                set(platform_found TRUE)
            endif()
        endforeach()
    endforeach()
    if(NOT platform_found)
        message(FATAL_ERROR "This Qt has no ${kvt_windows_platform_plugin} platform plugin")
    endif()

    # The compiler knows where its own runtime lives.
    foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
            OUTPUT_VARIABLE dll OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        if(NOT IS_ABSOLUTE "${dll}" OR NOT EXISTS "${dll}")
            message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not find ${runtime}")
        endif()
        file(REAL_PATH "${dll}" dll)
        list(APPEND files "${dll}" ".")
    endforeach()

    set(stage "${CMAKE_CURRENT_BINARY_DIR}/${target}-runtime")
    set(staged)
    while(files)
        list(POP_FRONT files dll subfolder)
        get_filename_component(name "${dll}" NAME)
        cmake_path(APPEND stage "${subfolder}" "${name}" OUTPUT_VARIABLE out)
        cmake_path(NORMAL_PATH out)
        cmake_path(GET out PARENT_PATH out_dir)
        add_custom_command(OUTPUT "${out}"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${out_dir}"
            COMMAND ${CMAKE_STRIP} --strip-unneeded -o "${out}" "${dll}"
            DEPENDS "${dll}"
            COMMENT "Stripping ${name} for the install tree"
            VERBATIM)
        list(APPEND staged "${out}")
        cmake_path(APPEND arg_DESTINATION "${subfolder}" OUTPUT_VARIABLE destination)
        cmake_path(NORMAL_PATH destination)
        install(FILES "${out}" DESTINATION "${destination}")
    endwhile()
    add_custom_target(${target}_windows_runtime ALL DEPENDS ${staged})
endfunction()
