# Runs at install time, so the prefix given to cmake --install --prefix is the one that counts.
# Expects QUAVREL_VST3_BUNDLE and QUAVREL_VST3_DESTINATION.

set(destination "${QUAVREL_VST3_DESTINATION}")

if(NOT destination)
    file(TO_CMAKE_PATH "$ENV{HOME}" home)
    string(REGEX REPLACE "/+$" "" home "${home}")
    string(REGEX REPLACE "/+$" "" prefix "${CMAKE_INSTALL_PREFIX}")
    string(LENGTH "${home}/" homeLength)
    string(SUBSTRING "${prefix}/" 0 ${homeLength} prefixStart)

    if(home AND prefixStart STREQUAL "${home}/")
        set(destination "${home}/.vst3")
    else()
        set(destination "lib/vst3")
    endif()
endif()

if(NOT IS_ABSOLUTE "${destination}")
    set(destination "${CMAKE_INSTALL_PREFIX}/${destination}")
endif()

file(INSTALL DESTINATION "${destination}" TYPE DIRECTORY FILES "${QUAVREL_VST3_BUNDLE}" USE_SOURCE_PERMISSIONS)
