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
    const std::string text = value.dump(-1, ' ', true);
    // Backspace and form feed keep the \u form our output has always had, so the bytes of a
    // report do not change between versions. Every backslash in the text opens an escape, so
    // walking them in pairs is exact.
    std::string line;
    line.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            line += text[i];
            continue;
        }
        const char escaped = text[++i];
        if (escaped == 'b')
            line += "\\u0008";
        else if (escaped == 'f')
            line += "\\u000c";
        else
            line += {'\\', escaped};
    }
    return line + "\n";
}
