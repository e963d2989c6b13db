# JUCE's VST3 wrapper reads the private data it appends to every state before the plug-in
# sees any of the state: it subtracts the size written before "JUCEPrivateData" unchecked,
# and reads the bytes as a ValueTree, looping, reserving and allocating what they declare.
# A few bytes of a session file crash or hang the host. The VST3 target therefore builds a
# copy of the installed wrapper in which that block, and only that, hands the state to
# sivorn::splitVst3State. JUCE's other sources and modules are built as they are.
#
# The block must be exactly JUCE 7.0.5's, from its first line to its last below (its SHA-256
# is checked): any other text stops the configure, as the edit would then mean something else.

set(QUAVREL_VST3_TRAILER_FIRST_LINE "        auto size = (uint64) sizeAsInt;")
set(QUAVREL_VST3_TRAILER_LAST_LINE "            pluginInstance->setStateInformation (data, static_cast<int> (size));")
set(QUAVREL_VST3_TRAILER_SHA256 "20e2f0848688d649f98d980093d7a2d36fb97d65668c6e8c7c6221b4424c102f")

set(QUAVREL_VST3_TRAILER_EDIT [=[
        // Quavrel: the trailer is taken only as JUCE writes it, its size checked first.
        const auto parts = ::sivorn::splitVst3State (data, sizeAsInt);

        if (parts.privateDataBytes > 0)
            setJucePrivateStateInformation (parts.privateData, static_cast<int> (parts.privateDataBytes));

        if (parts.pluginStateBytes > 0)
            pluginInstance->setStateInformation (data, static_cast<int> (parts.pluginStateBytes));]=])

function(quavrel_build_vst3_wrapper_with_checked_trailer)
    set(client juce_audio_plugin_client_VST3)
    get_target_property(sources ${client} INTERFACE_SOURCES)
    set(entry_points ${sources})
    list(FILTER entry_points INCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
    list(LENGTH entry_points found)

    if(NOT found EQUAL 1)
        message(FATAL_ERROR "Expected one juce_audio_plugin_client_VST3.cpp among ${client}'s sources, found: ${entry_points}")
    endif()

    get_filename_component(client_dir "${entry_points}" DIRECTORY)
    set(wrapper "${client_dir}/VST3/juce_VST3_Wrapper.cpp")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${wrapper}")
    file(READ "${wrapper}" text)

    string(FIND "${text}" "${QUAVREL_VST3_TRAILER_FIRST_LINE}" first)
    string(FIND "${text}" "${QUAVREL_VST3_TRAILER_FIRST_LINE}" first_again REVERSE)
    string(FIND "${text}" "${QUAVREL_VST3_TRAILER_LAST_LINE}" last)
    string(FIND "${text}" "${QUAVREL_VST3_TRAILER_LAST_LINE}" last_again REVERSE)

    if(first EQUAL -1 OR last EQUAL -1 OR NOT first EQUAL first_again OR NOT last EQUAL last_again OR last LESS first)
        message(FATAL_ERROR "${wrapper} does not hold the state trailer block this build edits, once: "
                            "JUCE has changed, and the edit in ${CMAKE_CURRENT_FUNCTION_LIST_FILE} must be made again")
    endif()

    string(LENGTH "${QUAVREL_VST3_TRAILER_LAST_LINE}" last_length)
    math(EXPR block_length "${last} + ${last_length} - ${first}")
    math(EXPR rest_begin "${last} + ${last_length}")
    string(SUBSTRING "${text}" ${first} ${block_length} block)
    # Compared with its line ends removed: a checkout may have turned JUCE's CR LF into LF.
    string(REPLACE "\r" "" block "${block}")
    string(SHA256 block_hash "${block}")

    if(NOT block_hash STREQUAL QUAVREL_VST3_TRAILER_SHA256)
        message(FATAL_ERROR "${wrapper}'s state trailer block is not the one this build edits (SHA-256 ${block_hash}): "
                            "JUCE has changed, and the edit in ${CMAKE_CURRENT_FUNCTION_LIST_FILE} must be made again")
    endif()

    string(SUBSTRING "${text}" 0 ${first} before)
    string(SUBSTRING "${text}" ${rest_begin} -1 after)

    set(edited "${QUAVREL_GENERATED_DIR}/juce_VST3_Wrapper.cpp")
    file(WRITE "${edited}.new"
         "#include \"engine/processor/Vst3StateTrailer.h\"\n"
         "${before}${QUAVREL_VST3_TRAILER_EDIT}${after}")
    # Rewritten only when it changes, so a configure alone does not rebuild the wrapper.
    configure_file("${edited}.new" "${edited}" COPYONLY)
    file(REMOVE "${edited}.new")

    list(TRANSFORM sources REPLACE ".*/juce_audio_plugin_client_VST3\\.cpp$" "${edited}")
    set_property(TARGET ${client} PROPERTY INTERFACE_SOURCES "${sources}")
    # The copy's own includes ("../utility/...") are found beside the original.
    set_source_files_properties("${edited}" PROPERTIES INCLUDE_DIRECTORIES "${client_dir}/VST3")
endfunction()

quavrel_build_vst3_wrapper_with_checked_trailer()
