# The merchant back office's token script "JS_ANTICONTENT": our script in
# scripts/, scrambled and packed at build time in the form
# LoadScrambledResource reads.
set(_anticontent ${CMAKE_CURRENT_BINARY_DIR}/JS_ANTICONTENT.packed)
add_custom_command(OUTPUT ${_anticontent}
                   COMMAND dravik-respack --scramble ${CMAKE_CURRENT_SOURCE_DIR}/scripts/anti_content.js
                           ${_anticontent}
                   DEPENDS dravik-respack ${CMAKE_CURRENT_SOURCE_DIR}/scripts/anti_content.js
                   COMMENT "Packing the token script"
                   VERBATIM)
list(APPEND DRAVIK_GENERATED_RESOURCES JS_ANTICONTENT ${_anticontent})
