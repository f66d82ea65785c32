# The archiver ships in the program folder: Debian's p7zip-full build of the
# 7-Zip console program and its codec library.
set(CORVANE_ARCHIVER_SOURCE_DIR "/usr/lib/p7zip" CACHE PATH "Where the 7z program and 7z.so come from")
foreach(part 7z 7z.so)
  if(NOT EXISTS "${CORVANE_ARCHIVER_SOURCE_DIR}/${part}")
    message(FATAL_ERROR "${CORVANE_ARCHIVER_SOURCE_DIR}/${part} is missing: install p7zip-full")
  endif()
  configure_file("${CORVANE_ARCHIVER_SOURCE_DIR}/${part}" "${CORVANE_PROGRAM_DIR}/${part}" COPYONLY)
endforeach()
configure_file("${PROJECT_SOURCE_DIR}/license.txt" "${CORVANE_PROGRAM_DIR}/license.txt" COPYONLY)
