# Any bytes through velcor-cli's info path (input stream, every frame decoded within a memory
# budget, text and JSON out): it reaches the command line's own code, which the others do not.
if(TARGET cli_commands)
    velcor_add_fuzzer(cli_info_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/cli_info_fuzzer.cpp DEPS cli_commands)
endif()
