# Any bytes made into a sprite sheet after the read and while reading; the two must agree.
if(TARGET strip)
    velcor_add_fuzzer(sheet_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/sheet_fuzzer.cpp DEPS strip)
endif()
