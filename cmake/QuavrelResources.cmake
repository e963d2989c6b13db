# Song-structure templates the program reads at run time. The editor looks for
# "Resources/templates" beside the executable (or one folder up), so the build copies
# them beside the stand-alone executable and into the VST3 bundle's Contents/Resources.
#
# The brand logo ships beside the templates. The top bar looks for it in "Resources"
# beside the executable before the working folder and Downloads, so it goes where that
# search looks first: beside the stand-alone executable, and beside the VST3 bundle's
# library, in Contents/<architecture>-linux/Resources.

set(QUAVREL_TEMPLATES_SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/Resources/templates")
file(GLOB QUAVREL_TEMPLATE_FILES CONFIGURE_DEPENDS "${QUAVREL_TEMPLATES_SOURCE_DIR}/*.json")
set(QUAVREL_LOGO_FILE "${CMAKE_CURRENT_SOURCE_DIR}/Resources/Pelmora Works (white).svg")

# Always run: the copies are small, and a deleted or replaced artefact folder gets them back.
# The folder is emptied first so that a template removed from the sources does not linger.
# The folders come from the shared code target's output folder, as JUCE lays the formats
# out below it; naming the format targets themselves would make them depend on this one.
get_target_property(QUAVREL_ARTEFACTS_DIR Quavrel RUNTIME_OUTPUT_DIRECTORY)
get_target_property(QUAVREL_PRODUCT_NAME Quavrel JUCE_PRODUCT_NAME)
set(QUAVREL_STANDALONE_TEMPLATES_DIR "${QUAVREL_ARTEFACTS_DIR}/Standalone/Resources/templates")
set(QUAVREL_VST3_TEMPLATES_DIR "${QUAVREL_ARTEFACTS_DIR}/VST3/${QUAVREL_PRODUCT_NAME}.vst3/Contents/Resources/templates")
set(QUAVREL_STANDALONE_LOGO_DIR "${QUAVREL_ARTEFACTS_DIR}/Standalone/Resources")
set(QUAVREL_VST3_LOGO_DIR "${QUAVREL_ARTEFACTS_DIR}/VST3/${QUAVREL_PRODUCT_NAME}.vst3/Contents/${JUCE_TARGET_ARCHITECTURE}-linux/Resources")

add_custom_target(quavrel_templates
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${QUAVREL_STANDALONE_TEMPLATES_DIR}" "${QUAVREL_VST3_TEMPLATES_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${QUAVREL_STANDALONE_TEMPLATES_DIR}" "${QUAVREL_VST3_TEMPLATES_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E copy ${QUAVREL_TEMPLATE_FILES} "${QUAVREL_STANDALONE_TEMPLATES_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E copy ${QUAVREL_TEMPLATE_FILES} "${QUAVREL_VST3_TEMPLATES_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${QUAVREL_VST3_LOGO_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${QUAVREL_LOGO_FILE}" "${QUAVREL_STANDALONE_LOGO_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${QUAVREL_LOGO_FILE}" "${QUAVREL_VST3_LOGO_DIR}"
    DEPENDS ${QUAVREL_TEMPLATE_FILES} "${QUAVREL_LOGO_FILE}"
    COMMENT "Copying the song-structure templates and the logo beside the stand-alone application and into the VST3 bundle"
    VERBATIM)

add_dependencies(Quavrel_Standalone quavrel_templates)
add_dependencies(Quavrel_VST3 quavrel_templates)

# The tests check that every shipped template and the logo load.
if(TARGET quavrel_project_tests)
    target_compile_definitions(quavrel_project_tests PRIVATE
        QUAVREL_TEMPLATES_SOURCE_DIR="${QUAVREL_TEMPLATES_SOURCE_DIR}")
endif()

if(TARGET quavrel_ui_tests)
    target_compile_definitions(quavrel_ui_tests PRIVATE QUAVREL_LOGO_FILE="${QUAVREL_LOGO_FILE}")
endif()

# The editor's benchmark opens it with the logo beside the executable, and without.
if(TARGET quavrel_bench_editor)
    target_compile_definitions(quavrel_bench_editor PRIVATE QUAVREL_LOGO_FILE="${QUAVREL_LOGO_FILE}")
endif()

# The logo's benchmark times the shipped logo beside the costliest ones the check takes.
if(TARGET quavrel_bench_logo)
    target_compile_definitions(quavrel_bench_logo PRIVATE QUAVREL_LOGO_FILE="${QUAVREL_LOGO_FILE}")
endif()
