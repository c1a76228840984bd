#pragma once

#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"

class CArchive;

// An object that travels through archives by its registered class name: CArchive::WriteObject writes the
// name and the object's own bytes; ReadObject makes the object through the object factory and lets it
// read itself.
class ISerializable : public virtual IObject
{
public:
    // The name under which the class is registered with the object factory.
    virtual CUnicodeString GetClassName() const = 0;
    // Writes the object to a storing archive or reads it from a loading one.
    virtual void Serialize(CArchive& archive) = 0;
};
