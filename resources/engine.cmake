# The web engine library as a packed program resource ":/NODEDLL" (length,
# then one zlib stream), written to the data folder as "node.dll" at start.
if(TARGET dravik_engine)
  set(_nodedll ${CMAKE_CURRENT_BINARY_DIR}/NODEDLL.packed)
  add_custom_command(OUTPUT ${_nodedll}
                     COMMAND dravik-respack $<TARGET_FILE:dravik_engine> ${_nodedll}
                     DEPENDS dravik_engine dravik-respack $<TARGET_FILE:dravik_engine>
                     COMMENT "Packing the web engine library"
                     VERBATIM)
  list(APPEND DRAVIK_GENERATED_RESOURCES NODEDLL ${_nodedll})
endif()
