# The Debian packages, made by CPack from the install rules (scripts/package builds them): lvctl,
# and lvd-sim, the stand-in daemon, architecture-independent and in a package of its own so that
# lvctl does not pull in Python. The version is the project's.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lvctl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tarnwick Lumivane contributors <lvctl@lumivane.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://lumivane.example/lvctl/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL lvctl lvd-sim)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_LVCTL_PACKAGE_NAME lvctl)
set(CPACK_DEBIAN_LVCTL_PACKAGE_SHLIBDEPS ON)
# libcurl is opened at run time, for parameters fetched over HTTP(S), so dpkg-shlibdeps cannot
# see it; 7.85 brought the protocol restriction that lvctl requires.
set(CPACK_DEBIAN_LVCTL_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0)")
set(CPACK_DEBIAN_LVCTL_DESCRIPTION
"command-line client of the lvd daemon
lvctl sends named requests with typed parameters to an lvd daemon over TLS
(on a Unix socket, by address, or found by DNS Service Discovery) and prints
the results as an XML property list or as JSON. It answers the daemon's
sign-in conversation with credentials from a netrc file, the URL or the
terminal, and writes and reads request lists as property-list files.")

set(CPACK_DEBIAN_LVD-SIM_PACKAGE_NAME lvd-sim)
set(CPACK_DEBIAN_LVD-SIM_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_LVD-SIM_PACKAGE_DEPENDS "python3, openssl")
set(CPACK_DEBIAN_LVD-SIM_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_LVD-SIM_DESCRIPTION
"stand-in lvd daemon for testing scripts that call lvctl
lvd-sim is a small TLS server on a Unix socket or a TCP port that speaks the
lvd protocol. It answers a few built-in requests, replays scripted replies,
delays, errors and broken frames, runs the sign-in conversation and logs
every message it receives, so that scripts using lvctl can be tested without
a real daemon.")

include(CPack)
