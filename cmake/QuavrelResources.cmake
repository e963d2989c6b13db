# Song-structure templates the program reads at run time. The editor looks for
# "Resources/templates" beside the executable (or one folder up), so the build copies
# them beside the stand-alone executable and into the VST3 bundle's Contents/Resources.

set(QUAVREL_TEMPLATES_SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/Resources/templates")
file(GLOB QUAVREL_TEMPLATE_FILES CONFIGURE_DEPENDS "${QUAVREL_TEMPLATES_SOURCE_DIR}/*.json")

# Always run: the copies are small, and a deleted or replaced artefact folder gets them back.
# The folder is emptied first so that a template removed from the sources does not linger.
# The folders come from the shared code target's output folder, as JUCE lays the formats
# out below it; naming the format targets themselves would make them depend on this one.
get_target_property(QUAVREL_ARTEFACTS_DIR Quavrel RUNTIME_OUTPUT_DIRECTORY)
get_target_property(QUAVREL_PRODUCT_NAME Quavrel JUCE_PRODUCT_NAME)
set(QUAVREL_STANDALONE_TEMPLATES_DIR "${QUAVREL_ARTEFACTS_DIR}/Standalone/Resources/templates")
set(QUAVREL_VST3_TEMPLATES_DIR "${QUAVREL_ARTEFACTS_DIR}/VST3/${QUAVREL_PRODUCT_NAME}.vst3/Contents/Resources/templates")

add_custom_target(quavrel_templates
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${QUAVREL_STANDALONE_TEMPLATES_DIR}" "${QUAVREL_VST3_TEMPLATES_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${QUAVREL_STANDALONE_TEMPLATES_DIR}" "${QUAVREL_VST3_TEMPLATES_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E copy ${QUAVREL_TEMPLATE_FILES} "${QUAVREL_STANDALONE_TEMPLATES_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E copy ${QUAVREL_TEMPLATE_FILES} "${QUAVREL_VST3_TEMPLATES_DIR}"
    DEPENDS ${QUAVREL_TEMPLATE_FILES}
    COMMENT "Copying the song-structure templates beside the stand-alone application and into the VST3 bundle"
    VERBATIM)

add_dependencies(Quavrel_Standalone quavrel_templates)
add_dependencies(Quavrel_VST3 quavrel_templates)

# The tests check that every shipped template loads.
if(TARGET quavrel_project_tests)
    target_compile_definitions(quavrel_project_tests PRIVATE
        QUAVREL_TEMPLATES_SOURCE_DIR="${QUAVREL_TEMPLATES_SOURCE_DIR}")
endif()
