# OpenSSL serves only the online module. Linked as the system's shared libraries by default, so
# that their security updates reach lvctl (packages need this); from their static archives for
# self-contained builds, whose loading also skips the shared libraries' relocations.
# Figures: docs/ARCHITECTURE.md, "Performance devices".
option(LV_STATIC_DEPS "Link OpenSSL into the online module from its static archives" OFF)
if(DEFINED OPENSSL_CRYPTO_LIBRARY)
  string(REGEX MATCH "\\.a$" found_archive "${OPENSSL_CRYPTO_LIBRARY}")
  if((LV_STATIC_DEPS AND NOT found_archive) OR (NOT LV_STATIC_DEPS AND found_archive))
    # The link mode changed in this build folder: find the libraries of the new one.
    unset(OPENSSL_SSL_LIBRARY CACHE)
    unset(OPENSSL_CRYPTO_LIBRARY CACHE)
  endif()
endif()
if(LV_STATIC_DEPS)
  set(OPENSSL_USE_STATIC_LIBS TRUE)
endif()
find_package(OpenSSL 3 REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(simdjson REQUIRED)
find_package(pugixml REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
