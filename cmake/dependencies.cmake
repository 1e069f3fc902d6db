# OpenSSL is linked statically: scripts start lvctl in loops, and resolving libssl and
# libcrypto at every start costs more than the rest of a short run.
set(OPENSSL_USE_STATIC_LIBS TRUE)
find_package(OpenSSL 3 REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(simdjson REQUIRED)
find_package(pugixml REQUIRED)
pkg_check_modules(LDNS REQUIRED IMPORTED_TARGET ldns)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
