# Build settings that reach the code through one generated header.

set(QUAVREL_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")

# VST3 hosts on Linux look in ~/.vst3 for one user and in /usr/lib/vst3 and /usr/local/lib/vst3
# system-wide. Left empty, the choice is made when installing, from the prefix in force then
# (cmake --install --prefix counts): ~/.vst3 when the prefix lies in the home folder, else
# <prefix>/lib/vst3.
set(QUAVREL_VST3_DESTINATION "" CACHE STRING
    "Where cmake --install puts Quavrel.vst3 (relative paths are under the install prefix); empty: chosen from the prefix")
