# Where an installed tree keeps its files (GNUInstallDirs: lib/<multiarch> where the system wants
# it). Known before the sources are configured: lvctl finds its module by the relative path from
# its own folder to the module's, so an installed tree works wherever it is moved.
# GNUInstallDirs gives Debian's lib/<multiarch> under /usr only when it is not cross-compiling;
# a cross build for a Debian board (scripts/package --arch) wants the same.
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$"
   AND EXISTS /etc/debian_version AND NOT DEFINED CMAKE_INSTALL_LIBDIR)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)
set(LV_MODULE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/lvctl)
file(RELATIVE_PATH LV_MODULE_FOLDER_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBDIR}/lvctl)
set(LV_DOC_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/doc)
