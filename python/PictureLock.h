#pragma once
// The picture code keeps process-wide state without locks of its own (the palette cache, the
// shared empty pixel store, the picture format registry, the reference counts of shared
// pictures), so in one process it runs on one thread at a time. Python threads that call the
// module wait here for each other, with the interpreter's lock released so that the rest of
// the program runs on while they wait and while one of them works.
#include <mutex>

std::mutex& PictureMutex();
