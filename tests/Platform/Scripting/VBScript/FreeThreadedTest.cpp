// Which scripting objects a script thread may call directly: the runtime's own, until they hold an object
// of the host.
#include "Platform/Scripting/FreeThreaded.h"
#include "Platform/Scripting/ScriptCollection.h"
#include "Platform/Scripting/ScriptingObjects.h"
#include "Platform/Scripting/VBScript/VBObjects.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
CVariant HostObject()
{
    // The Err object stands for any object that only its host's thread may call.
    return CVariant(CPtr<IObject>(MakeObject<CVBErrObject>().Get()));
}

// IsFreeThreadedValue takes a variant, so the dispatch pointer is wrapped as the object a script
// would hold.
CVariant ObjectValue(const CPtr<IDispatch>& object)
{
    return CVariant(CPtr<IObject>(object.Get()));
}

// The change is one way: once a host object has gone in, by Add or by setting an item, even
// emptying the dictionary does not make it free again.
TEST(FreeThreadedTest, ADictionaryHandedAHostObjectIsCalledOnTheHostsThreadFromThenOn)
{
    struct Case
    {
        // The name only labels a failure; the member's number and the flags select the call.
        const char* name;
        DISPID member;
        uint16_t flags;
    };
    const Case cases[] = {
        {"Add", 1, DISPATCH_METHOD},
        {"Item set", 0, DISPATCH_PROPERTYPUTREF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CPtr<IDispatch> dictionary = CreateScriptingObject(u"Scripting.Dictionary"_s);
        // The calls below go through this pointer, so a null one must end the test here.
        ASSERT_TRUE(dictionary);
        std::vector<CVariant> plain{CVariant(u"a"_s), CVariant(int32_t(1))};
        dictionary->Invoke(c.member, c.flags, plain);
        EXPECT_TRUE(IsFreeThreadedValue(ObjectValue(dictionary)));

        // A second key, since Add refuses one that is already there.
        std::vector<CVariant> host{CVariant(u"b"_s), HostObject()};
        dictionary->Invoke(c.member, c.flags, host);
        EXPECT_FALSE(IsFreeThreadedValue(ObjectValue(dictionary)));

        std::vector<CVariant> none;
        dictionary->Invoke(6, DISPATCH_METHOD, none); // RemoveAll
        EXPECT_FALSE(IsFreeThreadedValue(ObjectValue(dictionary)));
    }
}

// A collection gets its items when it is made, so one host object among plain values is enough to
// decide for the whole.
TEST(FreeThreadedTest, ACollectionIsFreeOnlyWithoutHostObjects)
{
    const auto collection = [](QList<CVariant> items) {
        return CVariant(CPtr<IObject>(MakeObject<CScriptCollection>(std::move(items)).Get()));
    };
    EXPECT_TRUE(IsFreeThreadedValue(collection({CVariant(u"x"_s)})));
    EXPECT_FALSE(IsFreeThreadedValue(collection({CVariant(u"x"_s), HostObject()})));
    EXPECT_FALSE(IsFreeThreadedValue(HostObject()));
}
} // namespace
