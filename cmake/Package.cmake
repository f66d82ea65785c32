# The Debian package, made by CPack from the install rules:
#   cmake --build build --target package   ->  corvane-tool_<version>_amd64.deb
# Its own files (copyright, changelog, man page, AppStream data) are in packaging/.
if(NOT CORVANE_WITH_QT)
  return()
endif()

include(GNUInstallDirs)
set(_packaging "${PROJECT_SOURCE_DIR}/packaging")
set(_docs "${CMAKE_BINARY_DIR}/packaging")
set(_doc_dir "${CMAKE_INSTALL_DATADIR}/doc/corvane-tool")

# Debian wants the man page and the changelog compressed, reproducibly (-n:
# no name or time stamp in the header).
configure_file("${_packaging}/corvane-tool.1.in" "${_docs}/corvane-tool.1" @ONLY)
add_custom_command(OUTPUT "${_docs}/corvane-tool.1.gz"
  COMMAND gzip -9n -c corvane-tool.1 > corvane-tool.1.gz
  DEPENDS "${_docs}/corvane-tool.1" WORKING_DIRECTORY "${_docs}" VERBATIM)
add_custom_command(OUTPUT "${_docs}/changelog.gz"
  COMMAND gzip -9n -c "${_packaging}/changelog" > changelog.gz
  DEPENDS "${_packaging}/changelog" WORKING_DIRECTORY "${_docs}" VERBATIM)
add_custom_target(package-docs ALL DEPENDS "${_docs}/corvane-tool.1.gz" "${_docs}/changelog.gz")

install(FILES "${_docs}/corvane-tool.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${_packaging}/copyright" "${_docs}/changelog.gz" DESTINATION "${_doc_dir}")
install(FILES "${_packaging}/org.example.corvane.tool.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane-tool)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "The Corvane Tool developers <developers@corvane.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "back up and restore Firefox profiles")
# CPack puts the summary in front of this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Corvane Tool backs up the Firefox profiles folder into one 7-Zip archive
file, optionally password protected, leaving out the kinds of data that are
unticked, and restores such a file over the profiles folder after testing
it. A backup replaces an older one only once it is whole; a restore replaces
all of the profiles' files or none. Nothing starts while Firefox is open.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://corvane.example.org")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
# The libraries come from the binaries; the window's fonts cannot: it asks
# for Liberation Sans where Tahoma is missing (src/ui/qt/LayoutBuilder.cpp).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
# CPack adds ldconfig calls to postinst and postrm for any shared object under
# /usr/lib, here the archiver's private 7z.so; they are needless but harmless
# (lintian: maintscript-calls-ldconfig, a warning).
include(CPack)
