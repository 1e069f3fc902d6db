# Linux: with glibc, lvctl and its online module lvctl-online.so by default; the module's linker
# devices below need GNU ld (or a linker that takes its options) and, for packed relocations,
# glibc 2.36 to load it. Other C libraries build the single executable by default.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("
  #include <cstdlib>
  #ifndef __GLIBC__
  #error not glibc
  #endif
  int main() {}" LV_HAVE_GLIBC)
# Dates after 2038 and files of 2 GiB or more on 32-bit machines too: glibc keeps a 32-bit time_t
# and off_t there unless asked (and lvctl passes no time_t to another library); other C
# libraries on Linux have 64-bit ones. On 64-bit machines these change nothing.
if(LV_HAVE_GLIBC)
  add_compile_definitions(_FILE_OFFSET_BITS=64 _TIME_BITS=64)
endif()
option(LV_ONLINE_MODULE "Build the online modes as the module lvctl-online.so (else one executable)" ${LV_HAVE_GLIBC})

function(lv_online_module_link_policy target)
  # Loading the module is part of every online run's cost, so the loader's work is kept small:
  # - OpenSSL's names stay inside the module, and so does all of its own but its entry point
  #   (module.map): loading looks up only what it shares with lvctl and the system libraries;
  # - its calls to its own functions are bound when it is linked. Data it shares with lvctl is
  #   still looked up, so both use one copy of each inline function's static object;
  # - OpenSSL's tables need some 20,000 relative relocations; packed (RELR) they fill a few pages.
  # Each device's figure: docs/ARCHITECTURE.md, "Performance devices".
  set(map ${PROJECT_SOURCE_DIR}/src/online/module.map)
  target_link_options(${target} PRIVATE LINKER:--exclude-libs,libssl.a:libcrypto.a
                      LINKER:--version-script=${map} LINKER:-Bsymbolic-functions LINKER:-z,pack-relative-relocs)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()
