# The desktop program's capture timed in its real window (a plain program; needs a display).
add_executable(bench_desktop_capture DesktopCaptureTiming.cpp)
target_link_libraries(bench_desktop_capture PRIVATE velcor_app)
target_include_directories(bench_desktop_capture PRIVATE ${PROJECT_SOURCE_DIR})
