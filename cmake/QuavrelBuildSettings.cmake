# Build settings that reach the code through one generated header.

set(QUAVREL_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")

# VST3 hosts on Linux look in ~/.vst3 for one user and in /usr/lib/vst3 and /usr/local/lib/vst3
# system-wide. Left empty, the choice is made when installing, from the prefix in force then
# (cmake --install --prefix counts): ~/.vst3 when the prefix lies in the home folder, else
# <prefix>/lib/vst3.
set(QUAVREL_VST3_DESTINATION "" CACHE STRING
    "Where cmake --install puts Quavrel.vst3 (relative paths are under the install prefix); empty: chosen from the prefix")

# Analytics endpoints and the usage-event project key. No key lives in the sources: with the
# key left empty no usage event is posted.
set(QUAVREL_CRASH_EVENT_URL "https://eu.i.posthog.com/i/v0/e/" CACHE STRING
    "Endpoint that receives crash summaries")
set(QUAVREL_USAGE_CAPTURE_URL "https://us.i.posthog.com/capture/" CACHE STRING
    "Endpoint that receives usage events")
set(QUAVREL_USAGE_EVENT_KEY "" CACHE STRING
    "Analytics project key for usage events (empty: none are posted)")

configure_file("${CMAKE_CURRENT_LIST_DIR}/QuavrelBuildSettings.h.in"
               "${QUAVREL_GENERATED_DIR}/QuavrelBuildSettings.h" @ONLY)
