/*
 * Checks the text rules for server projects: a path is built from address, key and name, a login
 * is joined to it, and the whole is split again or shortened for display. The history test goes
 * through the setup store, because passwords must be dropped both on reading and on writing. The
 * last test merges batch types with saved registration values into the entries offered for choice.
 */
#include "Services/Server/ServerProjectPath.h"

#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Server/ServerLogin.h"
#include "Services/Settings/Setup.h"
#include "Support/TempHomeTest.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// Used by the history test, which writes to the setup store. The other tests work on values alone
// and need no fixture.
class ServerProjectPathTest : public TempHomeTest
{
};
} // namespace

TEST(ServerProjectPathRules, PathsNamesAndLogins)
{
    // A name cannot end the path or add a folder to the project key.
    const QString odd = MakeServerProjectPath(u"http://h"_s, u"g-1"_s, u"A/B;C\\D"_s);
    EXPECT_EQ(odd, u"http://h/g-1/A_B_C_D"_s);
    const CUnicodeString withLogin = JoinProjectPathLogin(odd, u"ann"_s, u"secret"_s);
    const CProjectPathParts parts = SplitProjectPath(withLogin);
    // Address is the whole path without the login, while RelativeProjectPath is just the middle
    // segment, the project key.
    EXPECT_EQ(parts.Address, odd);
    EXPECT_EQ(parts.RelativeProjectPath, u"g-1"_s);
    EXPECT_EQ(parts.UserName, u"ann"_s);
    EXPECT_EQ(parts.Password, u"secret"_s);
    // Splitting gives the password back, yet it must not stand in the joined text as typed.
    EXPECT_FALSE(withLogin.contains(u"secret"_s));

    const struct
    {
        QString path;
        QString withoutPassword;
        QString shown;
    } cases[] = {
        {withLogin, odd + u";ann"_s, u"http://h/A_B_C_D"_s},
        {u"https://h:81/g/Sales"_s, u"https://h:81/g/Sales"_s, u"https://h:81/Sales"_s},
        {u"local project"_s, u"local project"_s, u"local project"_s},
        {u"http://h"_s, u"http://h"_s, u"http://h"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithoutPassword(c.path), c.withoutPassword) << c.path.toStdString();
        EXPECT_EQ(GetProjectDisplayText(c.path), c.shown) << c.path.toStdString();
    }
}

TEST_F(ServerProjectPathTest, TheHistoryKeepsNoPasswords)
{
    // A history written with passwords loses them, and an entry twice is kept once.
    const CUnicodeString stored = JoinProjectPathLogin(u"http://h/g/Sales"_s, u"ann"_s, u"secret"_s);
    // Written straight to the store, since SaveProjectHistory would remove the password itself.
    // Without it the first two entries are equal, so three become two.
    CSetupArray<CArray<CUnicodeString>>(u"Shell/Projects_List"_s, u"ProjectStrs"_s)
        .Set(CArray<CUnicodeString>{stored, u"http://h/g/Sales;ann"_s, u"http://h/g2/HR"_s});
    EXPECT_EQ(LoadProjectHistory(), (QStringList{u"http://h/g/Sales;ann"_s, u"http://h/g2/HR"_s}));
    SaveProjectHistory({stored});
    CArray<CUnicodeString> written;
    // Read raw as well: LoadProjectHistory would strip a password and hide that it had been
    // written.
    CSetupArray<CArray<CUnicodeString>>(u"Shell/Projects_List"_s, u"ProjectStrs"_s).Get(written);
    ASSERT_EQ(written.GetSize(), 1);
    EXPECT_EQ(written[0], u"http://h/g/Sales;ann"_s);
}

TEST(ServerProjectPathRules, BatchTypeEntries)
{
    // Given as 9, 7 but expected as 7, 9, so the entries do not simply keep the incoming order.
    CArray<CBatchTypeInfo> types;
    types.Add({9, u"invoices"_s, {{u"Customer"_s, true}, {u"Region"_s, false}}});
    types.Add({7, u"Archive"_s, {}});
    CRegistrationParams saved;
    CRegistrationParam customer;
    customer.Name = u"Customer"_s;
    customer.Value = u"42"_s;
    customer.IsReadOnly = true;
    saved.Add(customer);

    const CArray<CServerBatchTypeEntry> withDefault = MakeServerBatchTypeEntries(types, true, saved);
    // Two types plus the default entry, which comes first with id 0.
    ASSERT_EQ(withDefault.GetSize(), 3);
    EXPECT_EQ(withDefault[0].name, Messages::Text(u"MSG_PY_DEFAULT_BATCH_TYPE_NAME"_s));
    EXPECT_EQ(withDefault[0].id, 0);
    EXPECT_EQ(withDefault[1].name, u"Archive"_s);
    EXPECT_EQ(withDefault[2].id, 9);
    ASSERT_EQ(withDefault[2].params.GetSize(), 2);
    // Saved values are matched by parameter name: value and read-only flag come from the saved
    // one, the required flag from the type. Region has no saved value and stays empty.
    EXPECT_EQ(withDefault[2].params[0].Value, u"42"_s);
    EXPECT_TRUE(withDefault[2].params[0].IsReadOnly);
    EXPECT_TRUE(withDefault[2].params[0].IsRequired);
    EXPECT_EQ(withDefault[2].params[1].Value, QString());

    const CArray<CServerBatchTypeEntry> withoutDefault = MakeServerBatchTypeEntries(types, false, {});
    ASSERT_EQ(withoutDefault.GetSize(), 2);
    EXPECT_EQ(withoutDefault[0].id, 7);
}
