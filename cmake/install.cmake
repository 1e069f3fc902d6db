# What `cmake --install` puts where, under any prefix; the packages (cmake/package.cmake) are
# made of the same rules, component lvctl and component lvd-sim.
install(TARGETS lvctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lvctl)
if(LV_ONLINE_MODULE)
  # Read, never run: no execute bit.
  install(TARGETS lvctl_online LIBRARY DESTINATION ${LV_MODULE_INSTALL_DIR} COMPONENT lvctl
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# The changelog names the version it describes: a new project version needs its entry.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^lvctl \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog: its first entry is not version ${PROJECT_VERSION}")
endif()

# Manual pages and the changelog are installed compressed, as Debian wants them; man reads both.
set(staged ${CMAKE_BINARY_DIR}/install-files)
file(MAKE_DIRECTORY ${staged}/bin)
function(lv_compressed source output)
  # gzip -n: no name or time inside, so the same input gives the same bytes.
  add_custom_command(OUTPUT ${staged}/${output}
                     COMMAND gzip -9 -n -c ${source} > ${staged}/${output}
                     DEPENDS ${source} VERBATIM)
endfunction()
lv_compressed(${PROJECT_SOURCE_DIR}/docs/lvctl.1 lvctl.1.gz)
configure_file(${PROJECT_SOURCE_DIR}/docs/lvd-sim.1.in ${staged}/lvd-sim.1 @ONLY)
lv_compressed(${staged}/lvd-sim.1 lvd-sim.1.gz)
lv_compressed(${PROJECT_SOURCE_DIR}/cmake/debian/changelog changelog.gz)
option(LV_COMMON_LICENSES
       "Name licences found in /usr/share/common-licenses instead of copying their texts (Debian)" OFF)
# A cross build runs the target's lvctl through the emulator, as test discovery does; the list
# travels to the script as one argument.
string(REPLACE ";" "$<SEMICOLON>" lv_emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
add_custom_command(OUTPUT ${staged}/lvctl/copyright ${staged}/lvd-sim/copyright
                   COMMAND ${CMAKE_COMMAND} -DLVCTL=$<TARGET_FILE:lvctl> "-DEMULATOR=${lv_emulator}"
                           -DLVCTL_COPYRIGHT=${staged}/lvctl/copyright
                           -DSIM_COPYRIGHT=${staged}/lvd-sim/copyright
                           -DCOMMON_LICENSES=${LV_COMMON_LICENSES}
                           -P ${PROJECT_SOURCE_DIR}/cmake/legal_files.cmake
                   DEPENDS lvctl ${PROJECT_SOURCE_DIR}/cmake/legal_files.cmake ${CMAKE_BINARY_DIR}/CMakeCache.txt
                   VERBATIM)
add_custom_target(lv_install_files ALL DEPENDS
                  ${staged}/lvctl.1.gz ${staged}/lvd-sim.1.gz ${staged}/changelog.gz
                  ${staged}/lvctl/copyright ${staged}/lvd-sim/copyright)

set(man1 ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${staged}/lvctl.1.gz DESTINATION ${man1} COMPONENT lvctl)
install(FILES ${staged}/lvctl/copyright ${staged}/changelog.gz
        DESTINATION ${LV_DOC_INSTALL_DIR}/lvctl COMPONENT lvctl)

# Shell completions, each in its shell's folder for completions that packages add.
foreach(completion "lvctl.bash:bash-completion/completions:lvctl"
                   "_lvctl:zsh/vendor-completions:_lvctl"
                   "lvctl.fish:fish/vendor_completions.d:lvctl.fish")
  string(REPLACE ":" ";" completion "${completion}")
  list(GET completion 0 source)
  list(GET completion 1 folder)
  list(GET completion 2 name)
  install(FILES ${PROJECT_SOURCE_DIR}/completions/${source} DESTINATION ${CMAKE_INSTALL_DATADIR}/${folder}
          RENAME ${name} COMPONENT lvctl)
endforeach()

# lvd-sim: the script and its modules in a private folder, started through a relative symbolic
# link in bindir (it finds its modules beside its real file).
set(sim_folder ${CMAKE_INSTALL_DATADIR}/lvd-sim)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/lvd-sim DESTINATION ${sim_folder} COMPONENT lvd-sim)
install(FILES ${PROJECT_SOURCE_DIR}/tools/lvd_sim_auth.py ${PROJECT_SOURCE_DIR}/tools/lvd_sim_announce.py
        DESTINATION ${sim_folder} COMPONENT lvd-sim)
file(RELATIVE_PATH sim_from_bindir ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/lvd-sim/lvd-sim)
file(CREATE_LINK ${sim_from_bindir} ${staged}/bin/lvd-sim SYMBOLIC)
install(FILES ${staged}/bin/lvd-sim DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lvd-sim)
install(FILES ${staged}/lvd-sim.1.gz DESTINATION ${man1} COMPONENT lvd-sim)
install(FILES ${staged}/lvd-sim/copyright ${staged}/changelog.gz
        DESTINATION ${LV_DOC_INSTALL_DIR}/lvd-sim COMPONENT lvd-sim)
