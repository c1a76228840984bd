/*
 * Creates the object that a script asks for by class name, matching two names without regard to
 * case before turning to the registered classes.
 */
#include "Platform/Scripting/ScriptingObjects.h"

#include "Platform/Objects/ObjectFactory.h"
#include "Platform/Scripting/FileSystemObject.h"
#include "Platform/Scripting/VBScript/VBObjects.h"

using namespace Qt::StringLiterals;

CPtr<IDispatch> CreateScriptingObject(const CUnicodeString& className)
{
    if (className.compare(u"Scripting.Dictionary"_s, Qt::CaseInsensitive) == 0)
        return MakeObject<CVBDictionary>();
    if (className.compare(u"Scripting.FileSystemObject"_s, Qt::CaseInsensitive) == 0)
        return MakeObject<CFileSystemObject>();
    // Tested first, so that an unknown name gives an empty pointer.
    if (!IsObjectClassRegistered(className))
        return {};
    return CPtr<IDispatch>(DispatchOf(DoCreateObject(className).Get()));
}
