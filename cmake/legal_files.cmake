# Writes the installed copyright files from lvctl's own legal notices, so they have one source:
#   cmake -DLVCTL=path -DLVCTL_COPYRIGHT=out -DSIM_COPYRIGHT=out -P legal_files.cmake
# lvctl's file holds the whole text (our notice and the licence of every library it uses);
# lvd-sim uses no library, so its file holds our notice only.
execute_process(COMMAND ${LVCTL} -legal OUTPUT_VARIABLE notices RESULT_VARIABLE status)
string(FIND "${notices}" "\n# Legal Notices" heading)
if(NOT status EQUAL 0 OR heading LESS 1)
  message(FATAL_ERROR "${LVCTL} -legal printed no legal notices (status ${status})")
endif()
string(SUBSTRING "${notices}" 0 ${heading} own_notice)
file(WRITE ${LVCTL_COPYRIGHT} "lvctl, the command-line client of the lvd daemon.\n\n${notices}")
file(WRITE ${SIM_COPYRIGHT}
     "lvd-sim, a stand-in lvd daemon for testing scripts that call lvctl.\n\n${own_notice}")
