/*
 * Tests the manager of batch types together with its password, export and storage dialogs. The
 * manager puts its questions to an interface, so a scripted object answers them and notes their
 * order, while a small shell object stands in for the application's lock state. SetUp stores three
 * types in the workspace and its file. The tests call the commands directly and compare the rows
 * shown, the types in the workspace, the bytes of the file and the questions asked. The three
 * smaller dialogs are opened on their own and checked by their results and warnings.
 */
#include "Dialogs/BatchTypeListDlg.h"
#include "Dialogs/BatchTypePasswordDlg.h"
#include "Dialogs/DialogControl.h"
#include "Dialogs/ExportBatchTypeDlg.h"
#include "Dialogs/SelectBatchTypesStorageDlg.h"
#include "Platform/Objects/Messages.h"
#include "ScanSupport/ScanSourceChoice.h"
#include "Services/Settings/Setup.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/BatchTypeSamples.h"
#include "Workspace/BatchTypes/BatchTypesExchange.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <deque>

using namespace Qt::StringLiterals;

namespace
{
// Holds the lock as plain flags that a test can set and read. Unlocking clears the write lock too,
// whereas locking leaves it as it is.
class CLockShell : public CFakeApplicationShell
{
public:
    bool AreBatchTypesWriteLocked() const override { return writeLocked; }
    bool AreBatchTypesLocked() const override { return locked; }
    void SetBatchTypesLocked(bool lock) override
    {
        locked = lock;
        if (!lock)
            writeLocked = false;
    }

    bool locked = false;
    bool writeLocked = false;
};

// Answers the manager's questions from a script and records them.
class CScriptedPrompts : public IBatchTypeListPrompts
{
public:
    // The workspace is needed for the unlocking that goes with a correct password.
    explicit CScriptedPrompts(CWorkspace& workspace) : m_workspace(workspace) {}

    bool Confirm(const CUnicodeString& text, bool) override
    {
        asked << text;
        return confirm;
    }
    bool AskPassword() override
    {
        // Noted as a fixed word, so the expected lists show where the password came among the
        // other questions.
        asked << u"password"_s;
        // A correct password really unlocks the types and does not just return true, so the
        // commands that follow meet the state they would have in the program.
        if (password)
            UnlockBatchTypes(m_workspace);
        return password;
    }
    // An empty newName stands for Cancel, and the type is then left untouched.
    bool RunWizard(CBatchType& type) override
    {
        asked << u"wizard"_s;
        if (!newName.isEmpty())
            type.Name = newName;
        return !newName.isEmpty();
    }
    bool EditProperties(CBatchType& type) override
    {
        asked << u"properties "_s + type.Name;
        // As the sheet does on OK: the type takes the values and is marked changed.
        if (!newName.isEmpty()) {
            type.Name = newName;
            type.Modified = true;
        }
        return !newName.isEmpty();
    }
    bool ChooseStorage(bool import, CUnicodeString& location, bool& requiredSet) override
    {
        asked << (import ? u"import from"_s : u"export to"_s);
        // The parameter hides the member of the same name, so the scripted location has to be read
        // through this. An empty one counts as Cancel.
        location = this->location;
        requiredSet = false;
        return !location.isEmpty();
    }
    // This question is always accepted. To cancel an export, a test would leave the location
    // empty.
    bool ChooseExport(bool hasSelection, bool& all, CUnicodeString& chosenPassword) override
    {
        asked << (hasSelection ? u"export selection"_s : u"export all"_s);
        all = exportAll;
        chosenPassword = exportPassword;
        return true;
    }

    QStringList asked;
    bool confirm = true;
    bool password = true;
    QString newName;
    QString location;
    bool exportAll = true;
    QString exportPassword = DefaultBatchTypesPassword;

private:
    CWorkspace& m_workspace;
};

class BatchTypeListDlgTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        // The shell is set before the workspace opens, so the lock state is the test's own from
        // the start.
        SetApplicationShell(&shell);
        Open();
        // The names are neither in alphabetical order nor of one case, so the tests can tell the
        // order of the list from the sorted order of the rows.
        for (const QString& name : {u"invoices"_s, u"Letters"_s, u"Archive"_s}) {
            auto* type = new CBatchType;
            type->Name = name;
            type->ScanSource.SourceName = u"Scanner "_s + name;
            type->ScanSource.SourceType = ScanSourceType::Twain;
            workspace->BatchTypes.Add(type, false);
        }
        // Writes the list file that ListFile() reads, so the tests start with file and memory in
        // agreement.
        workspace->BatchTypes.Save({}, nullptr, {}, true);
    }

    // Makes the dialog with scripted prompts; prompts points at them.
    std::unique_ptr<CBatchTypeListDlg> MakeDialog()
    {
        auto scripted = std::make_unique<CScriptedPrompts>(*workspace);
        // The dialog owns the prompts, so this pointer is good just as long as the dialog lives.
        prompts = scripted.get();
        return std::make_unique<CBatchTypeListDlg>(*workspace, nullptr, std::move(scripted));
    }

    static QStringList Column(const CBatchTypeListDlg& dialog, int column)
    {
        QStringList texts;
        for (int i = 0; i < dialog.GetList()->topLevelItemCount(); ++i)
            texts << dialog.GetList()->topLevelItem(i)->text(column);
        return texts;
    }
    // Sets the state of every row, so rows not named are deselected. A name without a row is
    // passed over silently.
    static void Select(CBatchTypeListDlg& dialog, const QStringList& names)
    {
        QTreeWidget* list = dialog.GetList();
        list->clearSelection();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setSelected(names.contains(list->topLevelItem(i)->text(0)));
    }
    // Gives the order in the workspace, which sorting the rows does not change.
    QStringList TypeNames() const { return OperatorBatchTypeNames(workspace->BatchTypes); }
    // Gives an empty array when the file cannot be opened.
    QByteArray ListFile() const
    {
        QFile file(GetApplicationDataPath() + u"/BatchTypes.xml"_s);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    CLockShell shell;
    CScriptedPrompts* prompts = nullptr;
    RecordingWarningSink warnings;
};
} // namespace

// Lower-case "invoices" shows the rule: a comparison by character code would put it behind
// "Letters", not between "Archive" and "Letters".
TEST_F(BatchTypeListDlgTest, RowsShowNameAndSourceSortedByAColumnWithoutRegardToCase)
{
    auto dialog = MakeDialog();
    EXPECT_EQ(Column(*dialog, 0), (QStringList{u"Archive"_s, u"invoices"_s, u"Letters"_s}));
    EXPECT_EQ(Column(*dialog, 1)[0], u"Scanner Archive"_s + GetScanSourceTypeSuffix(ScanSourceType::Twain));
    // The first click on a column sorts it descending, the next ascending.
    dialog->OnColumnClicked(0);
    EXPECT_EQ(Column(*dialog, 0), (QStringList{u"Letters"_s, u"invoices"_s, u"Archive"_s}));
    dialog->OnColumnClicked(0);
    EXPECT_EQ(Column(*dialog, 0), (QStringList{u"Archive"_s, u"invoices"_s, u"Letters"_s}));
    // Buttons follow the selection.
    const auto enabled = [&](int id) { return DialogControl<QPushButton>(dialog.get(), id)->isEnabled(); };
    // With no row selected, export stays possible because it can take the whole list.
    Select(*dialog, {});
    EXPECT_FALSE(enabled(CBatchTypeListDlg::CopyId) || enabled(CBatchTypeListDlg::PropertiesId) ||
                 enabled(CBatchTypeListDlg::DeleteId));
    EXPECT_TRUE(enabled(CBatchTypeListDlg::ExportId));
    Select(*dialog, {u"Archive"_s, u"Letters"_s});
    EXPECT_TRUE(enabled(CBatchTypeListDlg::CopyId) && enabled(CBatchTypeListDlg::DeleteId));
    // Properties belong to one type, so two selected rows switch this button off while copy and
    // delete stay on.
    EXPECT_FALSE(enabled(CBatchTypeListDlg::PropertiesId));
    EXPECT_TRUE(enabled(CBatchTypeListDlg::NewId));
}

TEST_F(BatchTypeListDlgTest, NewTypesComeFromTheWizard)
{
    auto dialog = MakeDialog();
    // Cancelled: nothing joins the list.
    dialog->OnNew();
    EXPECT_EQ(prompts->asked, QStringList{u"wizard"_s});
    EXPECT_EQ(TypeNames().size(), 3);
    prompts->newName = u"Mail"_s;
    dialog->OnNew();
    // The new type is appended to the end of the list, wherever its row is sorted in the dialog.
    EXPECT_EQ(TypeNames().last(), u"Mail"_s);
    ASSERT_EQ(dialog->GetList()->selectedItems().size(), 1);
    EXPECT_EQ(dialog->GetList()->selectedItems()[0]->text(0), u"Mail"_s);
    // The command saves at once, without waiting for the dialog to close.
    EXPECT_TRUE(ListFile().contains("Mail"));
    // The wizard script sets just a name, so the UID has to come from the type itself or from
    // joining the list.
    EXPECT_NE(workspace->BatchTypes.FindByName(u"Mail"_s)->UID, QString());
}

TEST_F(BatchTypeListDlgTest, CopyPropertiesAndDeleteChangeTheListAndItsFile)
{
    auto dialog = MakeDialog();
    Select(*dialog, {u"Archive"_s, u"Letters"_s});
    dialog->OnCopy();
    // A copy gets the name of its original with a number behind it, and the rows are sorted again
    // with the copies among them.
    EXPECT_EQ(Column(*dialog, 0),
              (QStringList{u"Archive"_s, u"Archive 1"_s, u"invoices"_s, u"Letters"_s, u"Letters 1"_s}));
    EXPECT_EQ(dialog->GetList()->selectedItems().size(), 2);
    EXPECT_TRUE(ListFile().contains("Letters 1"));

    Select(*dialog, {u"invoices"_s});
    prompts->newName = u"Bills"_s;
    dialog->OnProperties();
    // "Bills" takes the place of "invoices" as the third row, between "Archive 1" and "Letters".
    EXPECT_EQ(Column(*dialog, 0)[2], u"Bills"_s);
    EXPECT_TRUE(ListFile().contains("Bills"));

    // A batch of a deleted type, the active one, falls back to the unsorted type.
    CBatch* batch =
        new CBatch(workspace->AllocateBatchItemID(), workspace->BatchTypes.Types[1]->UID, u"b"_s, {}, 2, -1, false, {});
    // The batch carries the UID of the type at index 1. That is the former "invoices", by now
    // called "Bills", which is deleted below.
    workspace->AppendChild(batch);
    workspace->RegisterBatch(batch);
    workspace->SetActiveBatch(batch);
    workspace->SetCurrentBatchTypeUID(batch->GetTypeUID(false));
    Select(*dialog, {u"Bills"_s, u"Archive 1"_s});
    // The answer no comes first: all five types must remain.
    prompts->confirm = false;
    dialog->OnDelete();
    EXPECT_EQ(TypeNames().size(), 5);
    prompts->confirm = true;
    dialog->OnDelete();
    // Two of five types are gone. The copy "Letters 1" stands last, since copies are appended and
    // not put next to their originals.
    EXPECT_EQ(TypeNames(), (QStringList{u"Letters"_s, u"Archive"_s, u"Letters 1"_s}));
    // An empty UID means the unsorted type. The batch and the workspace's current type must both
    // let go of the deleted one.
    EXPECT_EQ(batch->GetTypeUID(false), QString());
    EXPECT_EQ(workspace->GetCurrentBatchTypeUID(), QString());
    EXPECT_FALSE(ListFile().contains("Bills"));
    EXPECT_TRUE(warnings.warnings.isEmpty());
}

// Four commands are tried with the password refused. Afterwards one correct password must be
// enough for the commands that follow.
TEST_F(BatchTypeListDlgTest, LockedTypesAskForThePasswordBeforeEveryChange)
{
    workspace->BatchTypes.Password = u"Secret"_s;
    workspace->BatchTypes.Save({}, nullptr, {}, true);
    // The file is kept as bytes, so a save that changed its content in any way would be noticed.
    const QByteArray before = ListFile();
    auto dialog = MakeDialog();
    struct Case
    {
        const char* name;
        std::function<void()> command;
    };
    // The functions set what their command would need to succeed, a new name or a target file, so
    // nothing but the lock can hold them back.
    const Case commands[] = {
        {"copy", [&] { dialog->OnCopy(); }},
        {"properties",
         [&] {
             prompts->newName = u"X"_s;
             dialog->OnProperties();
         }},
        {"delete", [&] { dialog->OnDelete(); }},
        {"export",
         [&] {
             prompts->location = Path(u"out.xml"_s);
             dialog->OnExport();
         }},
    };
    // Refused: nothing changes.
    for (const Case& c : commands) {
        SCOPED_TRACE(c.name);
        // Set again for each command, so none depends on what the one before left behind.
        shell.locked = true;
        prompts->password = false;
        prompts->asked.clear();
        Select(*dialog, {u"Letters"_s});
        c.command();
        // The password must be the only question: a refused command may not go on to the
        // properties or the export choice.
        EXPECT_EQ(prompts->asked, QStringList{u"password"_s});
        EXPECT_EQ(TypeNames(), (QStringList{u"invoices"_s, u"Letters"_s, u"Archive"_s}));
        EXPECT_EQ(ListFile(), before);
        EXPECT_FALSE(QFile::exists(Path(u"out.xml"_s)));
    }
    // The right password once unlocks every command for the rest of the run, and the workspace keeps it.
    prompts->password = true;
    Select(*dialog, {u"Letters"_s});
    dialog->OnCopy();
    EXPECT_FALSE(shell.locked);
    EXPECT_EQ(workspace->BatchTypesPassword, u"Secret"_s);
    prompts->asked.clear();
    Select(*dialog, {u"Letters 1"_s});
    dialog->OnCopy();
    // The second copy asks nothing, because the first correct password has cleared the lock.
    EXPECT_EQ(prompts->asked, QStringList());
    // Renaming in place does not start while locked.
    shell.locked = true;
    Select(*dialog, {u"Letters"_s});
    dialog->StartRename();
    EXPECT_FALSE(dialog->GetList()->isPersistentEditorOpen(dialog->GetList()->selectedItems()[0]));
}

// The cases build on each other with one row. The first renames it to "Mail" without the blanks
// around it; the blank name, the name of another type and the name of the unsorted type then have
// to leave "Mail" in place.
TEST_F(BatchTypeListDlgTest, RenamedRowsTakeOnlyFreeNames)
{
    auto dialog = MakeDialog();
    const struct
    {
        QString typed;
        QString name;
    } cases[] = {
        {u"  Mail  "_s, u"Mail"_s}, {u"   "_s, u"Mail"_s},
        {u"Archive"_s, u"Mail"_s},  {GetUnsortedBatchTypeName(), u"Mail"_s},
        {u"Mail"_s, u"Mail"_s},
    };
    // Sorted without regard to case, "Letters" is the third row. The pointer is kept, since the
    // item stays the same while its text changes.
    QTreeWidgetItem* row = dialog->GetList()->topLevelItem(2);
    ASSERT_EQ(row->text(0), u"Letters"_s);
    CBatchType* letters = workspace->BatchTypes.FindByName(u"Letters"_s);
    // Cleared first, so that a true value at the end can come from nothing but the renaming.
    letters->Modified = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Changing the item's text notifies the dialog just as the editor in the row does. The
        // dialog then corrects the row or takes over the name.
        row->setText(0, c.typed);
        EXPECT_EQ(letters->Name, c.name);
        EXPECT_EQ(row->text(0), c.name);
        EXPECT_TRUE(row->isSelected());
    }
    EXPECT_TRUE(letters->Modified);
}

TEST_F(BatchTypeListDlgTest, ExportedSelectionImportsAndAsksForItsPassword)
{
    auto dialog = MakeDialog();
    const QString file = Path(u"types.xml"_s);
    Select(*dialog, {u"Letters"_s});
    // Just the selected "Letters" goes into the file, so the later import can be recognized by the
    // list shrinking from three types to one.
    prompts->exportAll = false;
    prompts->exportPassword = u"pw"_s;
    prompts->location = file;
    dialog->OnExport();
    // What to export is asked before where to put it.
    EXPECT_EQ(prompts->asked, (QStringList{u"export selection"_s, u"export to"_s}));

    // Cancelling the replace question changes nothing.
    prompts->asked.clear();
    prompts->confirm = false;
    dialog->OnImport();
    // The question about replacing comes before the one about the source, so a no ends the import
    // before a file is chosen.
    EXPECT_EQ(prompts->asked, QStringList{Messages::Text(u"MSG_PY_REPLACE_BATCH_TYPES"_s)});
    EXPECT_EQ(TypeNames().size(), 3);

    prompts->asked.clear();
    prompts->confirm = true;
    // The file was exported with a password of its own, and here it is not given. The import takes
    // place all the same, and what is refused is the unlocking.
    prompts->password = false;
    dialog->OnImport();
    EXPECT_EQ(prompts->asked,
              (QStringList{Messages::Text(u"MSG_PY_REPLACE_BATCH_TYPES"_s), u"import from"_s, u"password"_s}));
    // Import replaces the list and does not merge into it: "invoices" and "Archive" are gone.
    EXPECT_EQ(TypeNames(), QStringList{u"Letters"_s});
    EXPECT_EQ(Column(*dialog, 0), QStringList{u"Letters"_s});
    // Not given: the imported types stay, locked.
    EXPECT_TRUE(shell.locked);

    // Reset without a log server leaves only the unsorted type, unlocked.
    shell.writeLocked = false;
    prompts->asked.clear();
    prompts->password = true;
    dialog->OnReset();
    // Although the types are locked, reset asks for its confirmation and not for the password.
    EXPECT_EQ(prompts->asked, QStringList{Messages::Text(u"MSG_PY_RESET_BATCH_TYPES"_s)});
    EXPECT_TRUE(TypeNames().isEmpty());
    EXPECT_EQ(dialog->GetList()->topLevelItemCount(), 0);
    EXPECT_FALSE(shell.locked);
    // The password of the imported types goes with them, and the default one applies again.
    EXPECT_EQ(workspace->BatchTypes.Password, DefaultBatchTypesPassword);
    EXPECT_TRUE(warnings.warnings.isEmpty());
}

// Upper and lower case and a blank at the end all count, so the typed text must not be trimmed
// before it is compared. Each wrong entry gives one warning and leaves the dialog unaccepted.
TEST_F(BatchTypeListDlgTest, PasswordDialogAcceptsOnlyTheExactPassword)
{
    const struct
    {
        QString typed;
        bool accepted;
    } cases[] = {{u"Secret"_s, true}, {u"secret"_s, false}, {u"Secret "_s, false}, {QString(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        warnings.warnings.clear();
        CBatchTypePasswordDlg dialog(u"Secret"_s);
        DialogControl<QLineEdit>(&dialog, CBatchTypePasswordDlg::PasswordId)->setText(c.typed);
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(warnings.warnings,
                  c.accepted ? QStringList() : QStringList{Messages::Text(u"MSG_PY_WRONG_PASSWORD"_s)});
    }
}

// The two password fields matter just while protection is switched on. In the first case they
// differ, "x" and "y", and the export still goes through with the default password.
TEST_F(BatchTypeListDlgTest, ExportChoiceChecksThePasswordTwice)
{
    using D = CExportBatchTypeDlg;
    const struct
    {
        const char* name;
        bool hasSelection;
        bool selected;
        bool protect;
        QString password;
        QString repeat;
        // An empty text means that the dialog must accept without a warning.
        QString warning;
        bool all;
        QString stored;
    } cases[] = {
        {"all, open", false, false, false, u"x"_s, u"y"_s, QString(), true, DefaultBatchTypesPassword},
        {"selection, protected", true, true, true, u"pw"_s, u"pw"_s, QString(), false, u"pw"_s},
        {"empty password", true, false, true, QString(), QString(), Messages::Text(u"MSG_PY_EMPTY_PASSWORD"_s), true,
         DefaultBatchTypesPassword},
        {"repeat differs", true, false, true, u"pw"_s, u"Pw"_s, Messages::Text(u"MSG_PY_WRONG_REPEAT_PASSWORD"_s), true,
         DefaultBatchTypesPassword},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.warnings.clear();
        D dialog(nullptr, c.hasSelection);
        // The dialog opens with the whole list chosen and no protection; the choice of the
        // selection is open just when there is one.
        EXPECT_TRUE(DialogControl<QRadioButton>(&dialog, D::AllId)->isChecked());
        EXPECT_EQ(DialogControl<QRadioButton>(&dialog, D::SelectedId)->isEnabled(), c.hasSelection);
        EXPECT_FALSE(DialogControl<QLineEdit>(&dialog, D::PasswordId)->isEnabled());
        if (c.selected)
            DialogControl<QRadioButton>(&dialog, D::SelectedId)->setChecked(true);
        // Set before the texts, since switching protection on is what opens the password fields.
        DialogControl<QCheckBox>(&dialog, D::ProtectId)->setChecked(c.protect);
        EXPECT_EQ(DialogControl<QLineEdit>(&dialog, D::PasswordId)->isEnabled(), c.protect);
        DialogControl<QLineEdit>(&dialog, D::PasswordId)->setText(c.password);
        DialogControl<QLineEdit>(&dialog, D::RepeatId)->setText(c.repeat);
        dialog.accept();
        EXPECT_EQ(warnings.warnings, c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
        // After a refusal the result still has its starting values, all types and the default
        // password, even though protection was switched on.
        EXPECT_EQ(dialog.GetResult().ExportAll, c.all);
        EXPECT_EQ(dialog.GetResult().Password, c.stored);
    }
}

TEST_F(BatchTypeListDlgTest, StorageDialogOffersTheRememberedLocationAndChecksIt)
{
    using D = CSelectBatchTypesStorageDlg;
    // The remembered location outlives the dialogs, so it is cleared here and again at the end;
    // otherwise this test and others could see each other's addresses.
    CSelectBatchTypesStorageDlg::ForgetRememberedLocation();
    // The first address offered is derived from this setting: the service part at its end gives
    // way to the name of the batch types file.
    CSetup<CUnicodeString>(u"Shell"_s, u"LogServer"_s, {}).Set(u"https://capture.example/service"_s);
    const QString invalid = Messages::Text(u"MSG_PY_INVALID_SOURCE"_s);
    // The case "import of a file" needs a file that really exists.
    WriteFile(Path(u"in.xml"_s));
    {
        D dialog(nullptr, false);
        EXPECT_TRUE(DialogControl<QRadioButton>(&dialog, D::ServerChoiceId)->isChecked());
        EXPECT_EQ(DialogControl<QLineEdit>(&dialog, D::ServerAddressId)->text(),
                  u"https://capture.example/BatchTypes.xml"_s);
        // This address ends in a slash and names no file, so the result must have the file name
        // added.
        DialogControl<QLineEdit>(&dialog, D::ServerAddressId)->setText(u"https://capture.example/"_s);
        DialogControl<QCheckBox>(&dialog, D::RequiredSetId)->setChecked(true);
        dialog.accept();
        EXPECT_EQ(dialog.GetResult().Location, u"https://capture.example/BatchTypes.xml"_s);
        EXPECT_TRUE(dialog.GetResult().RequiredSet);
    }
    {
        // The address typed last is offered again, as typed.
        D dialog(nullptr, true);
        // What is remembered is the text as typed, still without the file name that the result
        // had.
        EXPECT_EQ(DialogControl<QLineEdit>(&dialog, D::ServerAddressId)->text(), u"https://capture.example/"_s);
    }
    // An import needs the file itself, while an export just needs the folder it goes into, since
    // the file is yet to be written. The server address in the last case lacks the scheme in front
    // of the host and is refused.
    const struct
    {
        const char* name;
        bool import;
        bool file;
        QString typed;
        QString warning;
    } cases[] = {
        {"import of a missing file", true, true, Path(u"none.xml"_s), invalid},
        {"import of a file", true, true, Path(u"in.xml"_s), QString()},
        {"export into a missing folder", false, true, Path(u"no/out.xml"_s), invalid},
        {"server address without a root", true, false, u"capture.example/x.xml"_s, invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.warnings.clear();
        D dialog(nullptr, c.import);
        // The choice of the required set concerns exports, so an import does not show it.
        EXPECT_EQ(DialogControl<QCheckBox>(&dialog, D::RequiredSetId)->isVisibleTo(&dialog), !c.import);
        // Chooses the kind of storage first, because OK checks the field that belongs to the
        // chosen one.
        DialogControl<QRadioButton>(&dialog, c.file ? D::FileChoiceId : D::ServerChoiceId)->setChecked(true);
        DialogControl<QLineEdit>(&dialog, c.file ? D::FilePathId : D::ServerAddressId)->setText(c.typed);
        dialog.accept();
        EXPECT_EQ(warnings.warnings, c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
        // A refused location does not reach the result, which stays empty.
        EXPECT_EQ(dialog.GetResult().Location, c.warning.isEmpty() ? c.typed : QString());
    }
    CSelectBatchTypesStorageDlg::ForgetRememberedLocation();
}
