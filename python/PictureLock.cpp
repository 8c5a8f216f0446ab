/*
 * Hands out one function-local static mutex shared by all callers.
 */
#include "python/PictureLock.h"

std::mutex& PictureMutex() {
    static std::mutex mutex;
    return mutex;
}
