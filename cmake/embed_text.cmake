# Text files compiled into the program as a std::string_view constant.
#
# Included from CMakeLists.txt it defines
#   vellumo_embed_text(<target> <source> <header> <name>)
# which, at build time, turns <source> (relative to the source tree) into the
# header <header> (relative to the build tree's "generated" folder, which
# becomes a private include directory of <target>), declaring
#   inline constexpr std::string_view vellumo::generated::<name>
# with the file's exact bytes. Editing the file regenerates the header.
#
# Run as a script (cmake -DINPUT=.. -DOUTPUT=.. -DNAME=.. -P embed_text.cmake)
# it writes one such header.

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${INPUT}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # Every byte as a \x escape, so no byte of the file can end the literal or
  # form an escape of its own; a new escape ends the previous one.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  # Sixteen bytes a line.
  string(REPEAT "\\\\x.." 16 sixteen)
  string(REGEX REPLACE "(${sixteen})" "\\1\"\n    \"" lines "${escaped}")
  get_filename_component(source "${INPUT}" NAME)
  file(WRITE "${OUTPUT}.tmp"
    "#pragma once\n"
    "// Generated from ${source} at build time; edit that file instead.\n\n"
    "#include <string_view>\n\n"
    "namespace vellumo::generated {\n\n"
    "inline constexpr char ${NAME}Bytes[] =\n    \"${lines}\";\n"
    "inline constexpr std::string_view ${NAME}(${NAME}Bytes, ${size});\n\n"
    "}  // namespace vellumo::generated\n")
  # Rewritten only when it changed, so nothing that includes it rebuilds
  # for nothing.
  file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT}.tmp")
  return()
endif()

set(VELLUMO_EMBED_TEXT_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(vellumo_embed_text target source header name)
  set(input "${CMAKE_SOURCE_DIR}/${source}")
  set(output "${CMAKE_BINARY_DIR}/generated/${header}")
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -DINPUT=${input} -DOUTPUT=${output} -DNAME=${name}
            -P "${VELLUMO_EMBED_TEXT_SCRIPT}"
    DEPENDS "${input}" "${VELLUMO_EMBED_TEXT_SCRIPT}"
    COMMENT "Embedding ${source}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
  target_include_directories(${target} PRIVATE "${CMAKE_BINARY_DIR}/generated")
endfunction()
