#pragma once
// TPersistent: objects that can copy themselves into each other with Assign / AssignTo.
#include <string>

class TPersistent {
public:
    virtual ~TPersistent() = default;

    // Copies source into this object. The base asks the source to AssignTo this object;
    // a null source, or a source that does not know this class, fails with EConvertError
    // "Cannot assign a <source class> to a <this class>".
    virtual void Assign(TPersistent* source);
    // Copies this object into destination; the base fails with the assignment error.
    virtual void AssignTo(TPersistent* destination);

    virtual std::string ClassName() const { return "TPersistent"; }

protected:
    [[noreturn]] void AssignError(const TPersistent* source) const;
};
