# Build settings that reach the code through one generated header.

set(QUAVREL_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")

# VST3 hosts on Linux look in ~/.vst3 for one user and in <prefix>/lib/vst3 system-wide.
file(TO_CMAKE_PATH "$ENV{HOME}" QUAVREL_HOME_DIR)
if(QUAVREL_HOME_DIR AND CMAKE_INSTALL_PREFIX MATCHES "^${QUAVREL_HOME_DIR}(/|$)")
    set(QUAVREL_DEFAULT_VST3_DIR "${QUAVREL_HOME_DIR}/.vst3")
else()
    set(QUAVREL_DEFAULT_VST3_DIR "lib/vst3")
endif()
set(QUAVREL_VST3_INSTALL_DIR "${QUAVREL_DEFAULT_VST3_DIR}" CACHE STRING
    "Where cmake --install puts Quavrel.vst3 (relative paths are under the install prefix)")
