#pragma once

#include "Platform/Scripting/Dispatch.h"

// The objects that scripts create by class name (CreateObject in VBScript, new ActiveXObject in JScript):
// the scripting runtime's Scripting.Dictionary and Scripting.FileSystemObject, and every class of the
// object factory that is a dispatch object. Null for a name that is none of them.
CPtr<IDispatch> CreateScriptingObject(const CUnicodeString& className);
