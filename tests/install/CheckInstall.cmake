# Installs the build tree under a scratch DESTDIR, as a user whose home is HOME_DIR would with
# PREFIX, and checks the application and the VST3 bundle land where expected.
# cmake -DBUILD_DIR=... -DCONFIG=... -DWORK_DIR=... -DHOME_DIR=... -DPREFIX=...
#       -DARCHITECTURE=x86_64 -DEXPECTED_BIN_DIR=... -DEXPECTED_VST3_DIR=... -DUNEXPECTED_VST3_DIR=...
#       -P CheckInstall.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

set(config_args)
if(CONFIG)
    set(config_args --config "${CONFIG}")
endif()

execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${WORK_DIR}" "HOME=${HOME_DIR}"
            "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" ${config_args}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)

if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

set(application "${WORK_DIR}${EXPECTED_BIN_DIR}/Quavrel")
set(library "${WORK_DIR}${EXPECTED_VST3_DIR}/Quavrel.vst3/Contents/${ARCHITECTURE}-linux/Quavrel.so")
# The logo, where the top bar looks first: in "Resources" beside the application and the library.
set(logo "Pelmora Works (white).svg")
set(application_logo "${WORK_DIR}${EXPECTED_BIN_DIR}/Resources/${logo}")
set(library_logo "${WORK_DIR}${EXPECTED_VST3_DIR}/Quavrel.vst3/Contents/${ARCHITECTURE}-linux/Resources/${logo}")

foreach(file IN ITEMS "${application}" "${library}" "${application_logo}" "${library_logo}")
    if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
        message(FATAL_ERROR "not installed: ${file}\n${output}")
    endif()
endforeach()

execute_process(COMMAND test -x "${application}" RESULT_VARIABLE notExecutable)
if(NOT notExecutable EQUAL 0)
    message(FATAL_ERROR "installed but not executable: ${application}")
endif()

if(UNEXPECTED_VST3_DIR AND EXISTS "${WORK_DIR}${UNEXPECTED_VST3_DIR}")
    message(FATAL_ERROR "the bundle also went to ${UNEXPECTED_VST3_DIR}:\n${output}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "installed to ${EXPECTED_BIN_DIR} and ${EXPECTED_VST3_DIR}")
