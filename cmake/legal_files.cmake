# Writes the installed copyright files from lvctl's own legal notices, so they have one source:
#   cmake -DLVCTL=path -DLVCTL_COPYRIGHT=out -DSIM_COPYRIGHT=out [-DCOMMON_LICENSES=ON]
#         [-DEMULATOR=command] -P legal_files.cmake
# EMULATOR (a list) runs a cross-built lvctl.
# lvctl's file holds the whole text (our notice and the licence of every library it uses);
# lvd-sim uses no library, so its file holds our notice only. With COMMON_LICENSES, the Apache
# licence is named by its copy in /usr/share/common-licenses instead, as Debian packages must.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${EMULATOR} ${LVCTL} -legal OUTPUT_VARIABLE notices RESULT_VARIABLE status)
string(FIND "${notices}" "\n# Legal Notices" heading)
if(NOT status EQUAL 0 OR heading LESS 1)
  message(FATAL_ERROR "${LVCTL} -legal printed no legal notices (status ${status})")
endif()
string(SUBSTRING "${notices}" 0 ${heading} own_notice)
if(COMMON_LICENSES)
  set(apache_start "                                 Apache License\n")
  set(apache_end "limitations under the License.\n")
  set(rest "${notices}")
  set(notices "")
  while(TRUE)
    string(FIND "${rest}" "${apache_start}" start)
    if(start EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${rest}" 0 ${start} before)
    string(SUBSTRING "${rest}" ${start} -1 rest)
    string(FIND "${rest}" "${apache_end}" end)
    if(end EQUAL -1)
      message(FATAL_ERROR "the Apache licence in the legal notices has no end")
    endif()
    string(LENGTH "${apache_end}" end_length)
    math(EXPR after "${end} + ${end_length}")
    string(SUBSTRING "${rest}" ${after} -1 rest)
    string(APPEND notices "${before}Licensed under the Apache License, Version 2.0.\n"
           "On Debian systems, its full text is in /usr/share/common-licenses/Apache-2.0.\n")
  endwhile()
  string(APPEND notices "${rest}")
endif()
file(WRITE ${LVCTL_COPYRIGHT} "lvctl, the command-line client of the lvd daemon.\n\n${notices}")
file(WRITE ${SIM_COPYRIGHT}
     "lvd-sim, a stand-in lvd daemon for testing scripts that call lvctl.\n\n${own_notice}")
