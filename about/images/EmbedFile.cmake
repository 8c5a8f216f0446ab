# Writes a header that holds the bytes of a file as an array, so that the program carries the
# file inside itself and finds it wherever it is started from.
#   cmake -DINPUT=<file> -DOUTPUT=<header> -DNAME=<array name> -P EmbedFile.cmake
file(READ "${INPUT}" hex HEX)
get_filename_component(source "${INPUT}" NAME)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
    "// Generated from ${source} at build time; do not edit.\n"
    "#pragma once\n\n"
    "inline constexpr unsigned char ${NAME}[] = {\n    ${bytes}\n};\n")
# Only a changed header makes its users build again.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
