# Libraries are linked statically where Debian ships an archive: scripts start lvctl in loops,
# and resolving shared libraries at every start costs more than the rest of a short run.
# Figures: docs/ARCHITECTURE.md, "Performance devices".
set(OPENSSL_USE_STATIC_LIBS TRUE)
find_package(OpenSSL 3 REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(simdjson REQUIRED)
find_package(pugixml REQUIRED)
# ldns from its archive, on our static libcrypto: its shared form would load libssl.so too.
find_library(LDNS_STATIC_LIBRARY libldns.a REQUIRED)
add_library(ldns_static STATIC IMPORTED)
set_target_properties(ldns_static PROPERTIES IMPORTED_LOCATION ${LDNS_STATIC_LIBRARY}
                      INTERFACE_LINK_LIBRARIES OpenSSL::Crypto)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
