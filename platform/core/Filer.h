#pragma once
// The filer through which objects store and load their properties in form data.
#include <functional>
#include <string>

class TStream;

class TFiler {
public:
    virtual ~TFiler() = default;
    // Declares a binary property: readData loads it from a stream, writeData stores it.
    // Either may be empty (a property that is only read, or only written); hasData says
    // whether there is anything to write.
    virtual void DefineBinaryProperty(const std::string& name,
                                      std::function<void(TStream&)> readData,
                                      std::function<void(TStream&)> writeData, bool hasData) = 0;
};
