#pragma once
// A small writer of JSON text: objects, arrays, strings, numbers, booleans and null.
#include <string>

class TJsonWriter {
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(const std::string& name);
    void String(const std::string& bytes);  // bytes of 0x80 and above are taken as Latin-1
    void Number(long long value);
    void Bool(bool value);
    void Null();
    const std::string& Text() const { return FText; }

private:
    void Separate();
    std::string FText;
    bool FNeedComma = false;
};
