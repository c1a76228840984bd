#pragma once

#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"

#include <functional>

// Objects made by registered class name ("Image.ImageServices", "Properties.StandalonePropertySet" …).
// Each layer registers its classes in an explicit registration function that start-up (and a test) calls;
// static registration objects would be dropped by the linker from static libraries.
using CreateObjectFunction = std::function<CPtr<IObject>()>;

// Registers (or replaces) the create function of a class name.
void RegisterCreateObjectFunction(const CUnicodeString& className, CreateObjectFunction function);
void UnregisterCreateObjectFunction(const CUnicodeString& className);
// Forgets every class: a program's exit undoes what its start-up registered.
void UnregisterAllCreateObjectFunctions();
bool IsObjectClassRegistered(const CUnicodeString& className);

// Makes an object of a registered class; an unknown class name raises "ERR_CLASS_NOT_REGISTERED".
CPtr<IObject> DoCreateObject(const CUnicodeString& className);

// Makes an object and narrows it to an interface; empty when the object does not have that interface.
template <class T>
CPtr<T> CreateObject(const CUnicodeString& className)
{
    CPtr<IObject> object = DoCreateObject(className);
    return CPtr<T>(dynamic_cast<T*>(object.Get()));
}
