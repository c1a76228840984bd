/*
 * Drives the page with a batch type's export options against a capture server loaded with fixed
 * JSON, once inside the properties sheet, once inside the wizard and once on its own. SetUp fills
 * the server, builds a type list whose second entry sends to the server's project, and saves it to
 * a file. The tests then work the controls as an operator would and look at three places: the
 * record in memory, the type read back from the file, and the operations the server was asked for.
 * Reading the operations also empties their record, so a count covers the time since the last
 * look.
 */
#include "Dialogs/BatchExportOptionsPage.h"

#include "Dialogs/BatchRegParamsPage.h"
#include "Dialogs/BatchTypeGeneralPage.h"
#include "Dialogs/BatchTypePropertiesDlg.h"
#include "Dialogs/BatchTypeWizard.h"
#include "Dialogs/DestinationOptionsControls.h"
#include "Dialogs/DialogControl.h"
#include "Dialogs/QVExportOptionsControls.h"
#include "Dialogs/RegistrationParamsEditCtrl.h"
#include "Platform/Objects/Messages.h"
#include "Services/Server/ServerProjectPath.h"
#include "Services/Server/ServerSession.h"
#include "Support/CaptureServerTest.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/BatchTypeSamples.h"
#include "Workspace/BatchTypes/BatchTypes.h"
#include "Workspace/FakeBatchTypesHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// The server has the project "Sales" (g-2) with the batch types "invoices" (9, with the parameters
// "Customer", required, and "Region") and "Archive" (7, without parameters). The edited type sends to
// that project with options of its own.
class BatchExportOptionsPageTest : public CaptureServerFixture<TempHomeTest>
{
protected:
    // The server gets its data first. The list is built and saved after that, and the recorded
    // requests are dropped last.
    void SetUp() override
    {
        CaptureServerFixture::SetUp();
        // Builds the JSON of one server batch type. An empty array of definitions makes a type
        // without parameters.
        const auto type = [](int id, const QString& name, const QJsonArray& definitions) {
            return QJsonObject{{u"Id"_s, id}, {u"Name"_s, name}, {u"PropertyDefs"_s, definitions}};
        };
        Server().Load(
            {{u"projects"_s, QJsonArray{QJsonObject{{u"Id"_s, 2}, {u"Name"_s, u"Sales"_s}, {u"Guid"_s, u"g-2"_s}}}},
             {u"batchTypes"_s,
              QJsonArray{
                  type(9, u"invoices"_s,
                       QJsonArray{QJsonObject{{u"Id"_s, 1}, {u"Name"_s, u"Customer"_s}, {u"IsRequired"_s, true}},
                                  QJsonObject{{u"Id"_s, 2}, {u"Name"_s, u"Region"_s}, {u"IsRequired"_s, false}}}),
                  type(7, u"Archive"_s, {})}},
             {u"rights"_s, QJsonArray{9, 7, 0}}});
        // A plain type goes in first and takes index 0, so the edited type lands at index 1, where
        // Edited() looks for it.
        m_list.Add(new CBatchType, false);
        CBatchType* edited = new CBatchType(NonDefaultBatchType(u"Invoices"_s));
        edited->ExportType = ExportDestination::QV;
        edited->UseTypeExportOptions = true;
        edited->ExportOptions.ToQantivo.LocalProjectPath = ProjectPath();
        // Type 9 is "invoices", the server type with parameters, so the page has something to take
        // as soon as its list is read.
        edited->ExportOptions.ToQantivo.BatchTypeID = 9;
        m_list.Add(edited, true);
        m_list.Save(FilePath(), nullptr, {}, true);
        // Throws away what has been recorded so far. Without this, a count taken by a test could
        // include requests from the set-up.
        Server().TakeRequests();
    }
    // The session is reset while the server fixture still stands; the base class tears down last,
    // in the reverse order of SetUp.
    void TearDown() override
    {
        ResetServerSession();
        CaptureServerFixture::TearDown();
    }

    // Joins the server root, the project's guid and name, and a login into the one string the type
    // stores as its project. The tests compare the stored path with this same result, so the login
    // part has to survive the dialog and the file as well.
    static QString ProjectPath()
    {
        return JoinProjectPathLogin(Server().Root() + u"/g-2/Sales"_s, u"ann"_s, u"secret"_s);
    }
    QString FilePath() const { return Path(u"types.xml"_s); }
    CBatchType& Edited() { return *m_list.Types[1]; }

    // Goes through the file, so the result shows what was really stored and not what the list
    // still holds in memory. The UID picks the type, which keeps this independent of names and
    // positions.
    CBatchType Reread(const CUnicodeString& uid) { return SaveAndReread(m_list, FilePath(), uid); }

    // The page is found by its class, so the dialog must contain one. Control ids are then looked
    // up below this area instead of below the whole dialog, and an equal id on another page cannot
    // be hit.
    static QWidget* ServerArea(QWidget* dialog)
    {
        return dialog->findChild<CBatchExportOptionsPage*>()->GetDestinationArea(ExportDestination::QV);
    }
    template <class T>
    static T* ServerControl(QWidget* dialog, int id)
    {
        return DialogControl<T>(ServerArea(dialog), id);
    }
    // Plays an operator's choice. Setting the index from code does not make a QComboBox emit
    // activated, so the signal is sent by hand after the index has changed. A missing name ends
    // just this helper: the assertion returns from here, and the calling test goes on with a
    // recorded failure.
    static void ChooseServerType(QWidget* dialog, const QString& name)
    {
        auto* types = ServerControl<QComboBox>(dialog, QVExportControlId::BatchType);
        const int index = types->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        types->setCurrentIndex(index);
        emit types->activated(index);
    }
    // Finds the row by the destination value stored with it, so the order and the texts of the
    // rows do not matter. A value that is not in the list gives index -1, which clears the choice.
    static void SetDestination(QWidget* dialog, int32_t destination)
    {
        auto* list = DialogControl<QComboBox>(dialog, CBatchExportOptionsPage::DestinationId);
        list->setCurrentIndex(list->findData(destination));
    }
    // How often the server was asked for its batch types since the last look.
    static qsizetype BatchTypeReads() { return Server().TakeOperations().count(u"GetBatchTypes"_s); }
    static QPushButton* TakeButton(QWidget* dialog)
    {
        return DialogControl<QPushButton>(dialog, CBatchExportOptionsPage::TakeRegParamsId);
    }
    static QStringList Names(const CRegistrationParams& params)
    {
        QStringList names;
        for (const CRegistrationParam& param : params)
            names << param.Name;
        return names;
    }
    // Reads the rows as the page shows them, whereas Names() reads the record. The two may differ
    // until the page has saved.
    static QStringList ListedNames(const CBatchRegParamsPage& page)
    {
        QStringList names;
        for (int row = 0; row < page.GetList()->rowCount(); ++row)
            names << page.GetList()->item(row, 0)->text();
        return names;
    }
    // The page of the batch parameters (the other lists the document parameters).
    static CBatchRegParamsPage* BatchParamsPage(QWidget* dialog)
    {
        // Both parameter pages have the same class, so the title has to tell them apart. Without a
        // match the result is null, which the caller checks.
        for (auto* page : dialog->findChildren<CBatchRegParamsPage*>()) {
            if (page->GetTitle() == Messages::Text(u"MSG_PY_WIZ_BATCH_TYPE_REG_PARAMS_PAGE"_s))
                return page;
        }
        return nullptr;
    }

    // Must stay above m_list, which is constructed with a reference to it: members are built in
    // this order and destroyed in reverse.
    CFakeBatchTypesHost m_host;
    CBatchTypes m_list{m_host};
    RecordingWarningSink m_warnings;
};
} // namespace

// Each case starts from values that differ from its expected result wherever it changes something,
// so a page that saved nothing would be noticed.
TEST_F(BatchExportOptionsPageTest, TheServerChoicesReachTheFileAndBack)
{
    const struct
    {
        const char* name;
        QString serverType;
        bool showBeforeExport;
        // The default type is stored as 0. Its entry carries a text from the message table and not
        // a name loaded into the server.
        int32_t storedType;
    } cases[] = {
        {"the stored type stays chosen", u"invoices"_s, false, 9},
        {"another type", u"Archive"_s, true, 7},
        {"the default type", Messages::Text(u"MSG_PY_DEFAULT_BATCH_TYPE_NAME"_s), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one type, so the result of the one before is overwritten: after "another
        // type" the id would still be 7, and the check for "invoices" below would fail.
        Edited().ExportOptions.ToQantivo.BatchTypeID = 9;
        // Starts as the opposite of what the case expects, so the check box has to be carried over
        // for the test to pass.
        Edited().ExportOptions.ToQantivo.ShowBeforeExport = !c.showBeforeExport;
        {
            CBatchTypePropertiesDlg dialog(Edited(), m_list, [] {});
            dialog.show();
            // The list of server types is read when the page is shown with this destination.
            // Before that there would be no "invoices" to find in it.
            dialog.SetActivePage(dialog.findChild<CBatchExportOptionsPage*>());
            EXPECT_EQ(ServerControl<QComboBox>(&dialog, QVExportControlId::BatchType)->currentText(), u"invoices"_s);
            ChooseServerType(&dialog, c.serverType);
            ServerControl<QCheckBox>(&dialog, ShowBeforeExportControlId)->setChecked(c.showBeforeExport);
            dialog.accept();
            ASSERT_EQ(dialog.result(), QDialog::Accepted);
        }
        EXPECT_TRUE(m_warnings.warnings.isEmpty()) << m_warnings.warnings.join(u'\n').toStdString();
        // Checks the edited record and the same type read back from the file with one set of
        // expectations.
        for (const CBatchType& type : {Edited(), Reread(Edited().UID)}) {
            EXPECT_EQ(type.ExportType, ExportDestination::QV);
            EXPECT_EQ(type.ExportOptions.ToQantivo.LocalProjectPath, ProjectPath());
            EXPECT_EQ(type.ExportOptions.ToQantivo.BatchTypeID, c.storedType);
            EXPECT_EQ(type.ExportOptions.ToQantivo.ShowBeforeExport, c.showBeforeExport);
        }
    }
}

// The server is asked when three things hold together: the page is shown, the type uses its own
// options, and the destination is the server. The steps below bring these about one at a time, and
// the counts run 0, 0, 0, 1, 0, 1.
TEST_F(BatchExportOptionsPageTest, ThePageAsksTheServerOnceWhenItFirstShowsIt)
{
    Edited().ExportType = ExportDestination::Folder;
    CBatchTypePropertiesDlg dialog(Edited(), m_list, [] {});
    auto* page = dialog.findChild<CBatchExportOptionsPage*>();
    // Loaded but not shown: the server is not asked.
    SetDestination(&dialog, ExportDestination::QV);
    EXPECT_EQ(BatchTypeReads(), 0);
    // The other destination is set again before the dialog appears, so that showing the page does
    // not itself start the read.
    SetDestination(&dialog, ExportDestination::Folder);
    dialog.show();
    dialog.SetActivePage(page);
    EXPECT_EQ(BatchTypeReads(), 0);

    // Without the type's own options the server is not asked either.
    DialogControl<QCheckBox>(&dialog, CBatchExportOptionsPage::UseTypeOptionsId)->setChecked(false);
    SetDestination(&dialog, ExportDestination::QV);
    EXPECT_EQ(BatchTypeReads(), 0);
    DialogControl<QCheckBox>(&dialog, CBatchExportOptionsPage::UseTypeOptionsId)->setChecked(true);
    // The destination was already chosen, so switching the type's own options on supplies the last
    // condition and causes the first read.
    EXPECT_EQ(BatchTypeReads(), 1);
    // isVisibleTo asks whether the button would show if the page did, so the answer concerns the
    // button's own state and not that of the window around it.
    EXPECT_TRUE(TakeButton(&dialog)->isVisibleTo(page));

    // Away and back: the list stays as it was read.
    SetDestination(&dialog, ExportDestination::Script);
    EXPECT_FALSE(TakeButton(&dialog)->isVisibleTo(page));
    SetDestination(&dialog, ExportDestination::QV);
    EXPECT_EQ(BatchTypeReads(), 0);
    EXPECT_TRUE(TakeButton(&dialog)->isVisibleTo(page));

    // The operator's choice of project reads it again.
    auto* projects = ServerControl<QComboBox>(&dialog, QVExportControlId::Project);
    // The index does not change here. The operator's signal alone is enough to read the list
    // again, which gives a way to refresh it.
    emit projects->activated(projects->currentIndex());
    EXPECT_EQ(BatchTypeReads(), 1);
    // A server type without parameters has nothing to take.
    ChooseServerType(&dialog, u"Archive"_s);
    EXPECT_FALSE(TakeButton(&dialog)->isVisibleTo(page));
    ChooseServerType(&dialog, u"invoices"_s);
    EXPECT_TRUE(TakeButton(&dialog)->isVisibleTo(page));
    EXPECT_TRUE(m_warnings.warnings.isEmpty()) << m_warnings.warnings.join(u'\n').toStdString();
}

// The page stands alone here, and its question is answered by a function that notes the text and
// returns the answer of the case.
TEST_F(BatchExportOptionsPageTest, TakingTheServerParametersAsksBeforeReplacingThem)
{
    const struct
    {
        const char* name;
        bool hasParams;
        bool answer;
        bool asked;
        bool replaced;
    } cases[] = {
        {"none yet: nothing to ask", false, false, false, true},
        {"replaced after OK", true, true, true, true},
        {"kept after Cancel", true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy, so a case that empties or replaces the parameters leaves the next one
        // the full sample.
        CBatchType type = Edited();
        if (!c.hasParams)
            type.RegistrationParameters.DeleteAt(0, type.RegistrationParameters.GetSize());
        const CRegistrationParams before = type.RegistrationParameters;
        QStringList questions;
        CBatchExportOptionsPage page(type, nullptr, [&](const CUnicodeString& text) {
            questions << text;
            return c.answer;
        });
        QSignalSpy replaced(&page, &CBatchExportOptionsPage::RegParamsReplaced);
        // Outside a sheet nobody else loads the page, so the record is put into the controls here.
        // Showing comes second, because that is when the server's list is read and the button can
        // appear.
        page.UpdateData(false);
        page.show();
        ASSERT_TRUE(TakeButton(&page)->isVisible());
        TakeButton(&page)->click();
        // Compares the whole list of questions, so a second question or a needless one fails as
        // well as a missing one.
        EXPECT_EQ(questions, c.asked ? QStringList{Messages::Text(u"MSG_PY_REPLACE_REG_PARAMS"_s)} : QStringList());
        // The signal reports a replacement and not a click: after Cancel it must stay silent, and
        // without former parameters it must come although nothing was asked.
        EXPECT_EQ(replaced.size(), c.replaced ? 1 : 0);
        if (c.replaced) {
            EXPECT_EQ(Names(type.RegistrationParameters), (QStringList{u"Customer"_s, u"Region"_s}));
            // The required flag comes along with the name: "Customer" is required on the server
            // and "Region" is not.
            EXPECT_TRUE(type.RegistrationParameters[0].IsRequired);
            EXPECT_FALSE(type.RegistrationParameters[1].IsRequired);
        } else {
            EXPECT_EQ(Names(type.RegistrationParameters), Names(before));
        }
        // Drops the session, so the next case does not start with the one used here.
        ResetServerSession();
    }
}

// The parameter page saves its own list when the dialog is accepted. If it did not refresh after
// the button was pressed, it would write its empty list over the parameters just taken. Sheet and
// wizard are both tried, since each holds the two pages.
TEST_F(BatchExportOptionsPageTest, TheParameterPageShowsTheTakenParametersAtOnce)
{
    // With no parameters in the type the button replaces without a question, which nobody could
    // answer here.
    Edited().RegistrationParameters.DeleteAt(0, Edited().RegistrationParameters.GetSize());
    const QStringList taken{u"Customer"_s, u"Region"_s};
    const struct
    {
        const char* name;
        bool wizard;
    } cases[] = {{"properties sheet", false}, {"wizard", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBatchType target = Edited();
        target.Name = u"Orders"_s;
        std::unique_ptr<CPropertySheet> dialog;
        if (c.wizard) {
            // The plain pointer is kept for the wizard's own methods; the object belongs to dialog
            // from the next line on.
            auto* wizard = new CBatchTypeWizard(target, m_list);
            dialog.reset(wizard);
            dialog->show();
            // The wizard is walked with Next, page by page, until the export page is the active
            // one.
            while (wizard->GetActivePage() != dialog->findChild<CBatchExportOptionsPage*>())
                wizard->Next();
        } else {
            dialog = std::make_unique<CBatchTypePropertiesDlg>(target, m_list, [] {});
            dialog->show();
            dialog->SetActivePage(dialog->findChild<CBatchExportOptionsPage*>());
        }
        CBatchRegParamsPage* params = BatchParamsPage(dialog.get());
        ASSERT_NE(params, nullptr);
        EXPECT_TRUE(ListedNames(*params).isEmpty());
        TakeButton(dialog.get())->click();
        EXPECT_EQ(ListedNames(*params), taken);
        if (c.wizard) {
            auto* wizard = static_cast<CBatchTypeWizard*>(dialog.get());
            // The page index counts from zero, so the loop stops on the last page: with four pages
            // it ends at index 3, where Finish is called.
            while (wizard->GetPageIndex() + 1 < wizard->GetPages().size())
                wizard->Next();
            DialogControl<QLineEdit>(wizard, CBatchTypeGeneralPage::NameId)->setText(u"Orders"_s);
            EXPECT_TRUE(wizard->Finish());
        } else {
            dialog->accept();
        }
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_TRUE(m_warnings.warnings.isEmpty()) << m_warnings.warnings.join(u'\n').toStdString();
        // The parameter page saved what it showed: the taken parameters.
        EXPECT_EQ(Names(target.RegistrationParameters), taken);
        ResetServerSession();
    }
}
