# The workbook templates "TAOBAOXLS" (delivery upload) and "XLS_Q42" (order
# export), written at build time by our own workbook layer.
set(DRAVIK_XLS_DIR ${CMAKE_CURRENT_BINARY_DIR}/workbooks)
add_custom_command(
  OUTPUT ${DRAVIK_XLS_DIR}/TAOBAOXLS.xls ${DRAVIK_XLS_DIR}/XLS_Q42.xls
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DRAVIK_XLS_DIR}
  COMMAND dravik-mkxlstemplates ${DRAVIK_XLS_DIR}
  DEPENDS dravik-mkxlstemplates
  COMMENT "Writing the workbook templates"
  VERBATIM)
list(APPEND DRAVIK_GENERATED_RESOURCES
  TAOBAOXLS ${DRAVIK_XLS_DIR}/TAOBAOXLS.xls
  XLS_Q42 ${DRAVIK_XLS_DIR}/XLS_Q42.xls)
