#pragma once
// How the LZW decoder and encoder report how far they are: psStarting, psRunning as the work
// goes on, then psEnding (100 %, or 0 % with the message of a failure passing through).
#include "platform/graphics/Graphic.h"

#include <cstdint>
#include <functional>
#include <string>

// May be empty: nothing is reported then, and the per-step reports are left out altogether.
using TLZWProgress =
    std::function<void(TProgressStage stage, uint8_t percentDone, const std::string& message)>;
