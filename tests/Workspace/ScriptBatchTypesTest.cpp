/*
 * Checks the batch type list that scripts see, built from a CBatchTypes over a fake host. The test
 * makes the list, changes the source afterwards, then reads it both through script paths and
 * through the C++ lookup, so both routes must show the same snapshot.
 */
#include "Workspace/Scripts/ScriptBatchTypes.h"
#include "Support/ScriptPath.h"
#include "Workspace/BatchTypeSamples.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypes.h"
#include "Workspace/FakeBatchTypesHost.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ScriptPath;

TEST(ScriptBatchTypesTest, AListOfNamesAndUidsTakenOnceWithTheUnsortedTypeFirst)
{
    CFakeBatchTypesHost host;
    CBatchTypes types(host);
    types.Types.Add(NewType(u"Unsorted"_s, {}));
    types.Types.Add(NewType(u"Invoices"_s, u"{1}"_s));
    types.Types.Add(NewType(u"Letters"_s, u"{2}"_s));
    types.Types.Add(NewType(u"Invoices"_s, u"{3}"_s));
    // The list is made between the fourth and the fifth Add, so Count stays 4 and "Later" is
    // absent.
    const CPtr<CScriptBatchTypes> list = MakeObject<CScriptBatchTypes>(types);
    types.Types.Add(NewType(u"Later"_s, u"{4}"_s));
    const CVariant root(list);

    // Two types are named Invoices; UID gives the later one, {3}, not {1}. Names are compared with
    // case.
    const struct
    {
        QString path;
        QString value;
    } cases[] = {
        {u"Count"_s, u"4"_s},
        {u"Item(0).Name"_s, u"Unsorted"_s},
        {u"Item(0).UID"_s, u""_s},
        {u"Item(2).Name"_s, u"Letters"_s},
        {u"Item(3).UID"_s, u"{3}"_s},
        {u"Item(4)"_s, u"!ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s},
        {u"Item(-1)"_s, u"!ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s},
        {u"has(\"Invoices\")"_s, u"true"_s},
        {u"has(\"invoices\")"_s, u"false"_s},
        {u"has(\"Later\")"_s, u"false"_s},
        {u"UID(\"Invoices\")"_s, u"{3}"_s},
        {u"UID(\"Letters\")"_s, u"{2}"_s},
        {u"UID(\"letters\")"_s, u"!ERR_PY_BATCH_TYPE_ABSENT"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(root, c.path), c.value) << qPrintable(c.path);

    EXPECT_EQ(list->ItemByUID(u"{2}"_s)->Name, u"Letters"_s);
    // The unsorted type has an empty UID, so an empty argument finds it.
    EXPECT_EQ(list->ItemByUID({})->Name, u"Unsorted"_s);
    // A type made after the list is a script's error, not the program's.
    EXPECT_EQ(Failure([&] { list->ItemByUID(u"{4}"_s); }), u"!ERR_PY_BATCH_TYPE_ABSENT"_s);
}
