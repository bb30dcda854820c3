# The application manifest of a Windows program: per-monitor DPI awareness
# (v2), common controls 6, asInvoker and the supported Windows versions,
# embedded as the program's manifest resource.
#
#   kvt_add_windows_manifest(<target> DESCRIPTION <text>)
#
# One template (packaging/windows/program.manifest.in) serves every program of
# the project, the window program and the console ones alike.

set(kvt_manifest_template "${CMAKE_CURRENT_LIST_DIR}/../packaging/windows/program.manifest.in")

function(kvt_add_windows_manifest target)
    cmake_parse_arguments(arg "" "DESCRIPTION" "" ${ARGN})
    if(NOT arg_DESCRIPTION)
        message(FATAL_ERROR "kvt_add_windows_manifest: DESCRIPTION is required")
    endif()
    get_target_property(output ${target} OUTPUT_NAME)
    if(NOT output)
        set(output ${target})
    endif()
    set(kvt_manifest_file "${output}.exe")
    set(kvt_manifest_name "${KVT_APP_ID}.${output}")
    set(kvt_manifest_version "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
    set(kvt_manifest_description "${arg_DESCRIPTION}")
    set(manifest "${CMAKE_CURRENT_BINARY_DIR}/${output}.manifest")
    set(rc "${CMAKE_CURRENT_BINARY_DIR}/${output}-manifest.rc")
    configure_file("${kvt_manifest_template}" "${manifest}" @ONLY)
    # 1 is the manifest a program's own process runs with, 24 RT_MANIFEST.
    file(CONFIGURE OUTPUT "${rc}" CONTENT "1 24 \"${manifest}\"\n" @ONLY)
    # The resource compiler does not tell the build what the .rc reads.
    set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${manifest}")
    target_sources(${target} PRIVATE "${rc}")
endfunction()
