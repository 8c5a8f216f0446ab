/*
 * Builds the sheet's data file as ordered JSON, so keys keep the order they are inserted in. Each
 * frame gets an entry, keyed by its cell number in Hash format or carrying it as "filename" in
 * Array format. A single tag covers every frame, and the sheet's size, format and loop facts go
 * under "meta".
 */
#include "strip/SheetData.h"

using json = nlohmann::ordered_json;

namespace {

json Box(long long x, long long y, long long w, long long h) {
    return json{{"x", x}, {"y", y}, {"w", w}, {"h", h}};
}

} // namespace

nlohmann::ordered_json MakeSheetData(const TSheetLayout& layout,
                                     const std::vector<TSheetFrameFacts>& frames,
                                     const TSheetFacts& facts, TDataFormat format) {
    // Hash gives an object keyed by cell number; Array gives a list whose entries name their cell.
    json list = format == TDataFormat::Hash ? json::object() : json::array();
    for (size_t cell = 0; cell < frames.size(); ++cell) {
        const int w = layout.CellWidth;
        const int h = layout.CellHeight;
        json entry;
        if (format == TDataFormat::Array)
            entry["filename"] = std::to_string(cell);
        // Frames are never trimmed, so each source box is the whole cell at 0,0 and only the
        // placement varies.
        entry["frame"] = Box(layout.CellLeft(int(cell)), layout.CellTop(int(cell)), w, h);
        entry["rotated"] = false;
        entry["trimmed"] = false;
        entry["spriteSourceSize"] = Box(0, 0, w, h);
        entry["sourceSize"] = json{{"w", w}, {"h", h}};
        entry["duration"] = frames[cell].DurationMs;
        if (format == TDataFormat::Array)
            list.push_back(std::move(entry));
        else  // cell numbers differ: each goes at the end, without the map's linear search
              // for an equal key (which made the list quadratic in frames)
            static_cast<json::object_t::Container&>(list.get_ref<json::object_t&>())
                .emplace_back(std::to_string(cell), std::move(entry));
    }
    // The tag runs from cell 0 to the last cell: 3 frames give 0..2, and no frames give 0..0
    // rather than -1.
    json tag{{"name", facts.AnimationName},
             {"from", 0},
             {"to", std::max<long long>(0, (long long)frames.size() - 1)},
             {"direction", "forward"}};
    json meta{{"app", "Velcor"},
              {"version", "1.0.0"},
              {"image", facts.Image},
              {"format", facts.Alpha ? "RGBA8888" : "RGB888"},
              {"size", json{{"w", layout.Width}, {"h", layout.Height}}},
              {"scale", std::to_string(facts.Scale)},
              {"frameTags", json::array({tag})},
              {"velcor", json{{"loops", facts.Loops}, {"loopCount", facts.LoopCount}}}};
    return json{{"frames", std::move(list)}, {"meta", std::move(meta)}};
}
