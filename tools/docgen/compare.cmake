# Fails when a committed manual page or completion differs from what docgen writes from lvctl's
# tables and the templates.
set(stale)
foreach(path ${FILES})
  get_filename_component(name ${path} NAME)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SOURCE_DIR}/${path}
                          ${GENERATED_DIR}/${name} RESULT_VARIABLE differs)
  if(differs)
    execute_process(COMMAND diff -u ${SOURCE_DIR}/${path} ${GENERATED_DIR}/${name})
    list(APPEND stale ${path})
  endif()
endforeach()
if(stale)
  message(FATAL_ERROR "${stale}: not what docgen writes from the tables and templates; build the "
                      "target update-docs and commit the result")
endif()
