# Systems other than Linux (macOS, the BSDs): one executable holds every mode. The module's
# linking (symbols resolved against the executable, names kept inside it) is proven only with
# GNU ld and glibc, so it is not offered here.
option(LV_ONLINE_MODULE "Build the online modes as the module lvctl-online.so (else one executable)" OFF)
if(LV_ONLINE_MODULE)
  message(FATAL_ERROR "LV_ONLINE_MODULE: the online module is built only on Linux with glibc; "
                      "configure with -DLV_ONLINE_MODULE=OFF")
endif()

function(lv_online_module_link_policy target)
endfunction()
