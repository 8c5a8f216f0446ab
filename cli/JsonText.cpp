#include "cli/JsonText.h"

TJson Latin1Json(const std::string& bytes) {
    std::string utf8;
    utf8.reserve(bytes.size());
    for (const unsigned char c : bytes) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

std::string JsonLine(const TJson& value) {
    // ASCII output escapes everything from 0x7F up as \u00xx, as readers of Latin-1 text expect.
    return value.dump(-1, ' ', true) + "\n";
}
