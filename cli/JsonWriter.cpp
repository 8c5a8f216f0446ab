/*
 * Builds JSON text into FText as calls arrive. FNeedComma records that a value was just completed,
 * so the next value or opening bracket is preceded by a comma, and Key clears it so that its value
 * follows the colon directly. For example, BeginObject, Key("a"), Number(1), Key("b"), Bool(true),
 * EndObject gives {"a":1,"b":true}.
 */
#include "cli/JsonWriter.h"

#include <cstdio>

void TJsonWriter::Separate() {
    if (FNeedComma)
        FText += ',';
    FNeedComma = false;
}

void TJsonWriter::BeginObject() {
    Separate();
    FText += '{';
}

void TJsonWriter::EndObject() {
    FText += '}';
    FNeedComma = true;
}

void TJsonWriter::BeginArray() {
    Separate();
    FText += '[';
}

void TJsonWriter::EndArray() {
    FText += ']';
    FNeedComma = true;
}

void TJsonWriter::Key(const std::string& name) {
    String(name);
    FText += ':';
    FNeedComma = false;
}

void TJsonWriter::String(const std::string& bytes) {
    Separate();
    FText += '"';
    for (const unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            FText += '\\';
            FText += static_cast<char>(c);
        } else if (c == '\n') {
            FText += "\\n";
        } else if (c == '\r') {
            FText += "\\r";
        } else if (c == '\t') {
            FText += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {
            // Comments are raw bytes; escaping keeps the output valid JSON whatever they hold.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            FText += escaped;
        } else {
            FText += static_cast<char>(c);
        }
    }
    FText += '"';
    FNeedComma = true;
}

void TJsonWriter::Number(long long value) {
    Separate();
    FText += std::to_string(value);
    FNeedComma = true;
}

void TJsonWriter::Bool(bool value) {
    Separate();
    FText += value ? "true" : "false";
    FNeedComma = true;
}

void TJsonWriter::Null() {
    Separate();
    FText += "null";
    FNeedComma = true;
}
