# The Windows program, included from src/app when the target is Windows:
# corvane-tool.exe with its manifest, icon and version information, and the
# two ways it reaches a user, both made from the program folder's five files:
#   dist/corvane-tool-<version>-win64.zip         unpack anywhere, run corvane-tool.exe
#   dist/corvane-tool-<version>-win64-setup.exe   per-user installer (NSIS)
enable_language(RC)

set(_icon "${CMAKE_CURRENT_BINARY_DIR}/corvane-tool.ico")
set(_images "")
foreach(size 16 24 32 48 64 128 256)
  list(APPEND _images "${PROJECT_SOURCE_DIR}/resources/icons/corvane-tool-${size}.png")
endforeach()
add_custom_command(OUTPUT "${_icon}"
  COMMAND bash "${PROJECT_SOURCE_DIR}/cmake/make-icon.sh" "${_icon}" ${_images}
  DEPENDS ${_images} "${PROJECT_SOURCE_DIR}/cmake/make-icon.sh"
  COMMENT "The program's icon from resources/icons")

set(CORVANE_ICON "${_icon}")
set(CORVANE_MANIFEST "${PROJECT_SOURCE_DIR}/resources/corvane-tool.manifest")
set(_resources "${CMAKE_CURRENT_BINARY_DIR}/corvane-tool.rc")
configure_file("${PROJECT_SOURCE_DIR}/resources/corvane-tool.rc.in" "${_resources}" @ONLY)
set_source_files_properties("${_resources}" PROPERTIES OBJECT_DEPENDS "${_icon};${CORVANE_MANIFEST}")

add_executable(corvane-tool WIN32 WinMain.cpp "${_resources}")
target_link_libraries(corvane-tool PRIVATE corvane_ui corvane_cli)
# wWinMain; the toolchain links everything statically, leaving out the
# sections that nothing uses. Outside a debugging build the programs are
# linked stripped, as a user gets them.
set(_small $<$<NOT:$<CONFIG:Debug>>:-s> -Wl,--gc-sections)
target_link_options(corvane-tool PRIVATE -municode ${_small})

# corvane-tool.com beside it: what a command prompt runs for "corvane-tool",
# a console program that waits for corvane-tool.exe and returns its exit code.
add_executable(corvane-tool-launcher ConsoleLauncher.cpp)
set_target_properties(corvane-tool-launcher PROPERTIES OUTPUT_NAME corvane-tool SUFFIX .com)
target_include_directories(corvane-tool-launcher PRIVATE "${PROJECT_SOURCE_DIR}/src")
# Plain Win32 calls only: nothing of the C++ library is linked in.
target_compile_options(corvane-tool-launcher PRIVATE -fno-exceptions -fno-rtti)
target_link_options(corvane-tool-launcher PRIVATE -municode ${_small})
add_dependencies(corvane-tool corvane-tool-launcher)

# The program folder as a user gets it.
set(CORVANE_DIST_NAME "corvane-tool-${PROJECT_VERSION}-win64")
set(CORVANE_DIST_DIR "${CMAKE_BINARY_DIR}/dist")
set(_folder "${CORVANE_DIST_DIR}/${CORVANE_DIST_NAME}")
set(CORVANE_ZIP "${CORVANE_DIST_DIR}/${CORVANE_DIST_NAME}.zip")
set(_program_files "${CORVANE_PROGRAM_DIR}/7z.exe" "${CORVANE_PROGRAM_DIR}/7z.dll"
                   "${CORVANE_PROGRAM_DIR}/license.txt")
add_custom_command(OUTPUT "${CORVANE_ZIP}"
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${_folder}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${_folder}"
  COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:corvane-tool>"
          "$<TARGET_FILE:corvane-tool-launcher>" ${_program_files} "${_folder}"
  # A user gets the program without the build's debugging information.
  COMMAND "${CMAKE_STRIP}" "${_folder}/corvane-tool.exe" "${_folder}/corvane-tool.com"
  COMMAND "${CMAKE_COMMAND}" -E rm -f "${CORVANE_ZIP}"
  COMMAND "${CMAKE_COMMAND}" -E chdir "${CORVANE_DIST_DIR}"
          "${CMAKE_COMMAND}" -E tar cf "${CORVANE_ZIP}" --format=zip "${CORVANE_DIST_NAME}"
  DEPENDS corvane-tool corvane-tool-launcher ${_program_files}
  COMMENT "Zip of the program folder: ${CORVANE_DIST_NAME}.zip")
set(_dist_outputs "${CORVANE_ZIP}")

find_program(CORVANE_MAKENSIS makensis NO_CMAKE_FIND_ROOT_PATH)
if(CORVANE_MAKENSIS)
  set(CORVANE_INSTALLER "${CORVANE_DIST_DIR}/${CORVANE_DIST_NAME}-setup.exe")
  set(_script "${PROJECT_SOURCE_DIR}/resources/corvane-tool.nsi")
  add_custom_command(OUTPUT "${CORVANE_INSTALLER}"
    COMMAND "${CORVANE_MAKENSIS}" -V2 -NOCD "-DVERSION=${PROJECT_VERSION}"
            "-DPROGRAM_DIR=${_folder}" "-DICON=${_icon}" "-DOUTFILE=${CORVANE_INSTALLER}"
            "${_script}"
    DEPENDS "${CORVANE_ZIP}" "${_script}" "${_icon}"
    COMMENT "Installer: ${CORVANE_DIST_NAME}-setup.exe")
  list(APPEND _dist_outputs "${CORVANE_INSTALLER}")
else()
  message(WARNING "makensis not found (Debian: nsis): no installer is built")
endif()
add_custom_target(windows-dist ALL DEPENDS ${_dist_outputs})
