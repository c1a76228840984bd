#include "Dialogs/BatchTypePropertiesDlg.h"

#include "Dialogs/BatchTypeGeneralPage.h"
#include "Platform/Objects/Messages.h"
#include "Support/RecordingWarningSink.h"
#include "Support/TempHomeTest.h"
#include "Workspace/BatchTypeSamples.h"
#include "Workspace/BatchTypes.h"
#include "Workspace/FakeBatchTypesHost.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace
{
class BatchTypePropertiesDlgTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        m_list.Add(new CBatchType, false);
        m_list.Add(new CBatchType(NonDefaultBatchType(QStringLiteral("Invoices"))), true);
        m_list.Add(new CBatchType(NonDefaultBatchType(QStringLiteral("Letters"))), false);
        m_list.Save(FilePath(), nullptr, {}, true);
        m_list.Types[1]->Modified = false;
    }

    QString FilePath() const { return Path(QStringLiteral("types.xml")); }
    QByteArray FileBytes() const
    {
        QFile file(FilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    template <class T>
    static T* Control(QWidget* dialog, int id)
    {
        for (T* control : dialog->findChildren<T*>()) {
            if (control->property("pellaryControlId").toInt() == id)
                return control;
        }
        ADD_FAILURE() << "no control " << id;
        return nullptr;
    }

    CFakeBatchTypesHost m_host;
    CBatchTypes m_list{m_host};
    RecordingWarningSink m_warnings;
    int m_updates = 0;
};

TEST_F(BatchTypePropertiesDlgTest, OkReachesTheBatchTypesFileAndBack)
{
    CBatchType& edited = *m_list.Types[1];
    {
        CBatchTypePropertiesDlg dialog(edited, m_list, [this] { ++m_updates; });
        EXPECT_EQ(dialog.windowTitle(), Messages::Text(QStringLiteral("MSG_PY_BATCH_TYPE_PROPERTIES_STRING")));
        EXPECT_EQ(Control<QLineEdit>(&dialog, CBatchTypeGeneralPage::NameId)->text(), QStringLiteral("Invoices"));
        Control<QLineEdit>(&dialog, CBatchTypeGeneralPage::NameId)->setText(QStringLiteral(" Receipts "));
        Control<QPlainTextEdit>(&dialog, CBatchTypeGeneralPage::DescriptionId)->setPlainText(QStringLiteral("Paid\n"));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(m_warnings.warnings.isEmpty());
    EXPECT_EQ(m_updates, 1);
    EXPECT_TRUE(edited.Modified);
    EXPECT_EQ(edited.Name, QStringLiteral("Receipts"));
    EXPECT_EQ(edited.Description, QStringLiteral("Paid"));

    m_list.Save(FilePath(), nullptr, {}, true);
    CFakeBatchTypesHost host;
    CBatchTypes reread(host);
    ASSERT_TRUE(reread.Load(FilePath()));
    const CBatchType* back = reread.FindByUID(edited.UID);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Name, QStringLiteral("Receipts"));
    EXPECT_EQ(back->Description, QStringLiteral("Paid"));
    // What the page does not show comes back as it was.
    EXPECT_EQ(back->Separation.BatchNamingSchema, edited.Separation.BatchNamingSchema);
    EXPECT_EQ(back->ScanSource.SourceName, edited.ScanSource.SourceName);
}

TEST_F(BatchTypePropertiesDlgTest, UnchangedOkStillMarksTheTypeAndUpdatesTheBatches)
{
    CBatchTypePropertiesDlg dialog(*m_list.Types[1], m_list, [this] { ++m_updates; });
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(m_list.Types[1]->Modified);
    EXPECT_EQ(m_updates, 1);
}

TEST_F(BatchTypePropertiesDlgTest, RefusedNamesAndCancelChangeNothing)
{
    const QByteArray before = FileBytes();
    struct Case
    {
        const char* name;
        QString typed;
        bool cancel;
    };
    const Case cases[] = {
        {"another type's name", "Letters", false},
        {"unsorted type's name", GetUnsortedBatchTypeName(), false},
        {"blanks only", "   ", false},
        {"cancel after a good change", "Receipts", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_warnings.warnings.clear();
        CBatchTypePropertiesDlg dialog(*m_list.Types[1], m_list, [this] { ++m_updates; });
        dialog.show();
        Control<QLineEdit>(&dialog, CBatchTypeGeneralPage::NameId)->setText(c.typed);
        Control<QPlainTextEdit>(&dialog, CBatchTypeGeneralPage::DescriptionId)->setPlainText(QStringLiteral("x"));
        if (c.cancel) {
            dialog.reject();
            EXPECT_TRUE(m_warnings.warnings.isEmpty());
        } else {
            dialog.accept();
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(m_warnings.warnings, QStringList{Messages::Text(QStringLiteral("MSG_PY_BATCH_TYPE_NAME_IS_BAD"))});
        }
        EXPECT_EQ(dialog.GetWorkingCopy().Name, QStringLiteral("Invoices"));
    }
    EXPECT_EQ(m_updates, 0);
    EXPECT_EQ(m_list.Types[1]->Name, QStringLiteral("Invoices"));
    EXPECT_FALSE(m_list.Types[1]->Modified);
    m_list.Save(FilePath(), nullptr, {}, true);
    EXPECT_EQ(FileBytes(), before);
}
} // namespace
