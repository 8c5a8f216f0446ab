/*
 * Parses JSON text into a tree of TJsonValue nodes by recursive descent. Parse reads one value,
 * skips trailing whitespace and rejects anything left over. Value chooses a branch from the first
 * non-space character and recurses for array items and object members, while StringText reads both
 * keys and string values. One cursor, FAt, is shared by every step and only moves forward.
 * Failures throw std::runtime_error, or std::out_of_range from the at calls.
 */
#pragma once
// A minimal JSON reader for checking velcor-cli's output in tests.
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Only the fields that match Type are filled; a null keeps every default. Members is a std::map,
// so a repeated key keeps the last value read.
struct TJsonValue {
    enum Kind { Null, Bool, Number, String, Array, Object } Type = Null;
    bool BoolValue = false;
    double NumberValue = 0;
    std::string StringValue;
    std::vector<TJsonValue> Items;
    std::map<std::string, TJsonValue> Members;

    // A missing key throws instead of giving a null, so a test that reads an absent field fails
    // loudly.
    const TJsonValue& operator[](const std::string& key) const {
        auto found = Members.find(key);
        if (found == Members.end())
            throw std::runtime_error("no key " + key);
        return found->second;
    }
    const TJsonValue& operator[](size_t index) const { return Items.at(index); }
    bool Has(const std::string& key) const { return Members.count(key) != 0; }
};

class TJsonReader {
public:
    static TJsonValue Parse(const std::string& text) {
        TJsonReader reader(text);
        TJsonValue value = reader.Value();
        reader.Space();
        if (reader.FAt != text.size())
            throw std::runtime_error("trailing text");
        return value;
    }

private:
    // FText is a reference, so the text must outlive the reader, as it does inside Parse.
    explicit TJsonReader(const std::string& text) : FText(text) {}

    void Space() {
        while (FAt < FText.size() && std::isspace(static_cast<unsigned char>(FText[FAt])))
            ++FAt;
    }
    // Skips whitespace first, so callers can test the next token without calling Space themselves.
    char Peek() {
        Space();
        if (FAt >= FText.size())
            throw std::runtime_error("unexpected end");
        return FText[FAt];
    }
    // Does not skip whitespace, so callers run Space or Peek before it.
    void Expect(const std::string& word) {
        if (FText.compare(FAt, word.size(), word) != 0)
            throw std::runtime_error("expected " + word);
        FAt += word.size();
    }
    TJsonValue Value() {
        TJsonValue value;
        const char c = Peek();
        if (c == '{') {
            value.Type = TJsonValue::Object;
            ++FAt;
            // Handles the empty object "{}" before the loop, which always expects a key.
            if (Peek() == '}') {
                ++FAt;
                return value;
            }
            for (;;) {
                const std::string key = StringText();
                Space();
                Expect(":");
                value.Members[key] = Value();
                if (Peek() == ',') {
                    ++FAt;
                    continue;
                }
                Expect("}");
                return value;
            }
        }
        if (c == '[') {
            value.Type = TJsonValue::Array;
            ++FAt;
            if (Peek() == ']') {
                ++FAt;
                return value;
            }
            for (;;) {
                value.Items.push_back(Value());
                if (Peek() == ',') {
                    ++FAt;
                    continue;
                }
                Expect("]");
                return value;
            }
        }
        if (c == '"') {
            value.Type = TJsonValue::String;
            value.StringValue = StringText();
            return value;
        }
        if (c == 't' || c == 'f') {
            value.Type = TJsonValue::Bool;
            value.BoolValue = c == 't';
            Expect(c == 't' ? "true" : "false");
            return value;
        }
        if (c == 'n') {
            Expect("null");
            return value;
        }
        // Any other first character is read as a number; if strtod consumes nothing, the value is
        // rejected.
        value.Type = TJsonValue::Number;
        char* end = nullptr;
        value.NumberValue = std::strtod(FText.c_str() + FAt, &end);
        if (end == FText.c_str() + FAt)
            throw std::runtime_error("bad value");
        FAt = static_cast<size_t>(end - FText.c_str());
        return value;
    }
    std::string StringText() {
        Space();
        Expect("\"");
        std::string text;
        // An unterminated string runs to the end of the text, and the closing Expect then throws.
        while (FAt < FText.size() && FText[FAt] != '"') {
            char c = FText[FAt++];
            if (c == '\\') {
                const char e = FText.at(FAt++);
                if (e == 'u') {
                    text += static_cast<char>(std::strtol(FText.substr(FAt, 4).c_str(), nullptr, 16));
                    FAt += 4;
                    continue;
                }
                c = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
            }
            text += c;
        }
        Expect("\"");
        return text;
    }

    const std::string& FText;
    size_t FAt = 0;
};
