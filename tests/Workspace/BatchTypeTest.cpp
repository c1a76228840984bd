/*
 * Checks how a batch type is created, written to XML, read back and copied with its files. Most
 * tests go through ReadType, which parses a piece of XML and lets CBatchType::Serialize fill a new
 * type, so whatever the XML leaves out shows the default. WrittenText and XmlText give the
 * opposite direction as plain text. The last tests work on disk, where a type's scan profile and
 * toolbar bitmap are files named by its identifiers, in a folder derived from the path of the
 * batch-types file.
 */
#include "Workspace/BatchTypes/BatchType.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Services/Settings/Setup.h"
#include "Support/TempHomeTest.h"
#include "Support/TestFiles.h"
#include "Workspace/BatchTypeSamples.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/FakeBatchTypesHost.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// Uses EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a value. After a
// parse error the test goes on with whatever was read, and the failure message shows the source.
CBatchType ReadType(const char* source)
{
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(source)) << source;
    CBatchType type;
    type.Serialize(document.document_element(), true);
    return type;
}

// The scrambled FTP password needs the installation's keys, which live in the configuration folder.
class BatchTypeTest : public TempHomeTest
{
};

} // namespace

TEST_F(BatchTypeTest, NewTypeDefaults)
{
    const CBatchType type;
    // A type is never without its global module: a new one has it with an empty name and text. The
    // count is asserted because the next lines index the entry.
    ASSERT_EQ(type.Scripts.GetSize(), 1);
    EXPECT_TRUE(type.Scripts[0].Name.isEmpty());
    EXPECT_TRUE(type.Scripts[0].Script.isEmpty());
    EXPECT_EQ(type.Scripts[0].Language, ScriptLanguage::JavaScript);
    // Here and for the toolbar bitmap -1 means that there is no file; 0 is a valid identifier.
    EXPECT_EQ(type.ScanSource.ScanID, -1);
    EXPECT_EQ(type.ScriptToolbar.BitmapID, -1);
    EXPECT_EQ(type.ScanSource.SourceType, ScanSourceType::VirtualScan);
    EXPECT_EQ(type.ScanSource.ScanUIType, ScanUI::Qantivo);
    EXPECT_EQ(type.Separation.BatchSeparationType, BatchSeparation::ScanningIsInitiated);
    EXPECT_EQ(type.Separation.DocSeparationType, DocSeparation::Never);
    EXPECT_EQ(type.Separation.DocSeparationEvent, DocSeparationOn::NewDocument);
    EXPECT_EQ(type.Separation.BarcodeType, 0x40000u);
    EXPECT_EQ(type.Separation.EmptyPageDetection.MaxBlackSquaresCount, 1);
    // The default is -1 because 0 is a meaningful percentage.
    EXPECT_EQ(type.Separation.EmptyPageDetection.MaxBlacknessPercentage, -1);
    EXPECT_TRUE(type.Separation.EmptyPageDetection.AutodetectKernelRect);
    EXPECT_EQ(type.PageSizeChecking.MinResolution, 200);
    EXPECT_EQ(type.PageSizeChecking.MaxResolution, 600);
    EXPECT_EQ(type.PageSizeChecking.MinWidth, 1600);
    EXPECT_EQ(type.PageSizeChecking.MaxHeight, 6400);
    EXPECT_EQ(type.ExportType, ExportDestination::Folder);
    EXPECT_FALSE(type.UseTypeExportOptions);
    EXPECT_FALSE(type.Modified);
}

TEST_F(BatchTypeTest, NewScriptsTakeTheLastChosenLanguage)
{
    const CSetup<CUnicodeString> setting(u"Shell/Script"_s, u"LastScriptLanguage"_s, u"JavaScript"_s);
    // The stored name is compared by exact letter case, unlike the names in XML: "javascript" does
    // not match and ends up as VBScript. The setting's own default is JavaScript, which is what a
    // new type gets while nothing is stored.
    const struct
    {
        QString stored;
        int32_t language;
    } cases[] = {{u"VBScript"_s, ScriptLanguage::VBScript},
                 {u"javascript"_s, ScriptLanguage::VBScript},
                 {u"JavaScript"_s, ScriptLanguage::JavaScript}};
    for (const auto& c : cases) {
        setting.Set(c.stored);
        // The constructor reads the setting, so a script made after Set already has the new
        // language.
        EXPECT_EQ(CBatchTypeScript().Language, c.language) << c.stored.toStdString();
    }
}

TEST_F(BatchTypeTest, EveryOptionGroupReadsBackEqual)
{
    const CBatchType written = NonDefaultBatchType();
    const std::string text = WrittenText(written);
    const CBatchType read = ReadType(text.c_str());
    // Writing the read type again must give the same text, which covers every item that is
    // written. An item lost in writing would be absent from both texts, so the single checks below
    // compare with the known values of the sample.
    EXPECT_EQ(WrittenText(read), text);

    EXPECT_EQ(read.UID, written.UID);
    EXPECT_EQ(read.Description, written.Description);
    EXPECT_EQ(read.ScanSource.ScanID, 12);
    EXPECT_EQ(read.Separation.BarcodeType, 0x80000001u);
    // Read back as 0 and not as the default of -1, so the zero was really written.
    EXPECT_EQ(read.Separation.EmptyPageDetection.MaxBlacknessPercentage, 0);
    EXPECT_EQ(read.ImageProcessing.ImageRotationType, ImageRotation::CounterClockwise);
    EXPECT_EQ(read.ExportType, ExportDestination::Script);
    // The password is scrambled in the XML, so equality here means that writing and reading used
    // the same keys.
    EXPECT_EQ(read.ExportOptions.ToFTP.Password, u"secret"_s);
    EXPECT_TRUE(read.RegistrationParameters[0].IsEqual(written.RegistrationParameters[0]));
    EXPECT_TRUE(read.DocumentRegistrationParameters[0].IsReadOnly);
    EXPECT_EQ(read.PageSizeChecking.MaxHeight, 3000);
    ASSERT_EQ(read.Scripts.GetSize(), 2);
    EXPECT_EQ(read.Scripts[0].Script, u"var shared = 1;"_s);
    EXPECT_EQ(read.Scripts[1].Event, ScriptEvent::OnPageAdded);
    EXPECT_EQ(read.ScriptToolbar.BitmapID, 7);
    EXPECT_EQ(read.ScriptToolbar.Buttons.GetSize(), 2);
}

TEST_F(BatchTypeTest, HandWrittenTypeIgnoresLetterCaseAndKeepsDefaultsOfAbsentItems)
{
    // The names of choices are written in unusual letter case, and many items are missing. Present
    // items must be recognized all the same, and absent ones must equal those of a new type.
    const CBatchType type = ReadType(R"(
<Type UID="abc" SourceType="twain" ScanUIType="NATIVE" ExportType="ftp">
  <Name>Letters</Name>
  <SourceName>Desk scanner</SourceName>
  <RemoveLoadedFiles>true</RemoveLoadedFiles>
  <SeparationOptions DocSeparationType="everynpages" BatchPriority="HIGH">
    <PagesInDocCount>5</PagesInDocCount>
    <SeparationOptions><MaxTextObjectsCount>4</MaxTextObjectsCount></SeparationOptions>
  </SeparationOptions>
  <ImageProcessingOptions ImageRotationType="upsidedown"><Deskew>true</Deskew></ImageProcessingOptions>
  <ExportOptions><ToFTP LoginType="AUTHORIZED"><URL>ftp://h/in</URL></ToFTP></ExportOptions>
  <Scripts><Script Language="vbscript" Event="onscancompleted"><Name>S</Name><Script>x</Script></Script></Scripts>
</Type>)");
    const CBatchType defaults;
    EXPECT_EQ(type.UID, u"abc"_s);
    EXPECT_EQ(type.Name, u"Letters"_s);
    EXPECT_EQ(type.ScanSource.SourceType, ScanSourceType::Twain);
    EXPECT_EQ(type.ScanSource.ScanUIType, ScanUI::Native);
    EXPECT_EQ(type.ScanSource.ScanID, -1);
    // Only a virtual scanner reads RemoveLoadedFiles.
    EXPECT_FALSE(type.ScanSource.RemoveLoadedFiles);
    EXPECT_EQ(type.ExportType, ExportDestination::FTP);
    EXPECT_EQ(type.ExportOptions.ToFTP.LoginType, FtpLoginType::Authorized);
    EXPECT_EQ(type.ExportOptions.ToFTP.URL, u"ftp://h/in"_s);
    // The ToFTP element is present but lacks this item, so the default holds item by item and not
    // just for absent elements.
    EXPECT_TRUE(type.ExportOptions.ToFTP.ShowBeforeExport);
    EXPECT_EQ(type.ExportOptions.ToFTP.ImageSavingOptions.Format, ImageFormat::Tif);

    const CSeparationOptions& s = type.Separation;
    EXPECT_EQ(s.DocSeparationType, DocSeparation::EveryNPages);
    // "HIGH" is priority 3. The document priority is not in the XML and stays at 2.
    EXPECT_EQ(s.BatchPriority, 3);
    EXPECT_EQ(s.DocumentPriority, 2);
    EXPECT_EQ(s.PagesInDocCount, 5);
    EXPECT_EQ(s.BatchSeparationType, defaults.Separation.BatchSeparationType);
    EXPECT_EQ(s.DocSeparationEvent, defaults.Separation.DocSeparationEvent);
    EXPECT_EQ(s.BarcodeType, defaults.Separation.BarcodeType);
    // The inner element named SeparationOptions holds the empty-page options. It sets one of them,
    // and the others keep their defaults.
    EXPECT_EQ(s.EmptyPageDetection.MaxTextObjectsCount, 4);
    EXPECT_TRUE(s.EmptyPageDetection.AutodetectKernelRect);
    EXPECT_EQ(s.EmptyPageDetection.MaxBlackSquaresCount, 1);

    EXPECT_EQ(type.ImageProcessing.ImageRotationType, ImageRotation::UpsideDown);
    EXPECT_TRUE(type.ImageProcessing.Deskew);
    EXPECT_FALSE(type.ImageProcessing.Despeckle);
    EXPECT_EQ(type.PageSizeChecking.MinWidth, 1600);
    EXPECT_FALSE(type.UseTypeExportOptions);

    // The first script is the global module, whatever it is called.
    ASSERT_EQ(type.Scripts.GetSize(), 1);
    EXPECT_EQ(type.Scripts[0].Language, ScriptLanguage::VBScript);
    EXPECT_EQ(type.Scripts[0].Event, ScriptEvent::OnScanCompleted);
    EXPECT_EQ(type.ScriptToolbar.BitmapID, -1);
}

TEST_F(BatchTypeTest, ItemsOfNestedRecordsAreNotTakenForTheTypesOwn)
{
    // The type has no name and no separation element of its own; the nested elements of the same names
    // belong to a parameter, a script and the empty-page options.
    const CBatchType type = ReadType(R"(
<Type>
  <RegistrationParameters><RegParam Type="Text"><Name>Branch</Name></RegParam></RegistrationParameters>
  <Scripts><Script Language="JavaScript"><Name>Named</Name><Script>body</Script></Script></Scripts>
  <ImageProcessingOptions><SeparationOptions><PagesInDocCount>9</PagesInDocCount></SeparationOptions></ImageProcessingOptions>
</Type>)");
    EXPECT_TRUE(type.Name.isEmpty());
    // The 9 sits in a SeparationOptions element below ImageProcessingOptions. A search through all
    // descendants would find it; looking at direct children leaves the default of 0.
    EXPECT_EQ(type.Separation.PagesInDocCount, 0);
    EXPECT_EQ(type.Scripts[0].Script, u"body"_s);

    // Inside the separation element, the empty-page options are the inner element of the same name.
    const CBatchType nested = ReadType(R"(
<Type><SeparationOptions><MaxBarcodesCount>3</MaxBarcodesCount>
  <SeparationOptions><MaxBarcodesCount>6</MaxBarcodesCount></SeparationOptions></SeparationOptions></Type>)");
    // The 3 belongs to the outer element and must not reach the empty-page options, which take the
    // 6 from the inner one.
    EXPECT_EQ(nested.Separation.EmptyPageDetection.MaxBarcodesCount, 6);
}

TEST_F(BatchTypeTest, OptionalItemsAreWrittenOnlyAwayFromTheirDefaults)
{
    CBatchType virtualScanner;
    // A new type has a virtual scanner, for which these two items are not written. They are set
    // here so that their absence below comes from the kind of source and not from default values.
    virtualScanner.ScanSource.ScanUIType = ScanUI::Native;
    virtualScanner.ScanSource.ShowOptionsBeforeScanning = true;
    pugi::xml_document document;
    pugi::xml_node element = document.append_child("Type");
    virtualScanner.Serialize(element, false);
    EXPECT_FALSE(element.attribute("UID"));
    EXPECT_FALSE(element.child("Name"));
    EXPECT_FALSE(element.child("Description"));
    EXPECT_FALSE(element.attribute("ScanID"));
    EXPECT_FALSE(element.attribute("ScanUIType"));
    EXPECT_FALSE(element.child("ShowOptionsBeforeScanning"));
    // Written for a virtual scanner even at its default, while real scanners omit it.
    EXPECT_TRUE(element.child("RemoveLoadedFiles"));
    EXPECT_FALSE(element.attribute("UseTypeExportOptions"));
    EXPECT_FALSE(element.child("RegistrationParameters"));
    EXPECT_FALSE(element.child("DocumentRegistrationParameters"));
    EXPECT_FALSE(element.child("ScriptToolbar"));
    const pugi::xml_node separation = element.child("SeparationOptions");
    // Priorities are left out at their defaults, whereas the separation type is written in any
    // case.
    EXPECT_FALSE(separation.attribute("BatchPriority"));
    EXPECT_FALSE(separation.attribute("DocumentPriority"));
    EXPECT_STREQ(separation.attribute("BatchSeparationType").value(), "ScanningIsInitiated");
    // Of the empty-page options, the autodetect flag is the one written for a new type. The
    // numeric limits are absent because they are at their defaults.
    EXPECT_EQ(XmlText(separation.child("SeparationOptions")),
              "<SeparationOptions><AutodetectKernelRect>true</AutodetectKernelRect></SeparationOptions>");
    // The global module alone: its language and its text.
    EXPECT_EQ(XmlText(element.child("Scripts")),
              "<Scripts><Script Language=\"JavaScript\"><Script/></Script></Scripts>");

    const CBatchType readBack = ReadType(XmlText(element).c_str());
    // What was not written is lost on purpose: Native comes back as the default interface, and the
    // flag as false.
    EXPECT_EQ(readBack.ScanSource.ScanUIType, ScanUI::Qantivo);
    EXPECT_FALSE(readBack.ScanSource.ShowOptionsBeforeScanning);

    CBatchType scanner;
    // The opposite case: a real scanner writes its interface type even at the default but leaves
    // out RemoveLoadedFiles, although it is set.
    scanner.ScanSource.SourceType = ScanSourceType::Isis;
    scanner.ScanSource.RemoveLoadedFiles = true;
    // Differs from the default of -1, so the zero must appear in the XML.
    scanner.Separation.EmptyPageDetection.MaxBlacknessPercentage = 0;
    // A bitmap without buttons is enough for the toolbar element to be written, with the
    // identifier as its sole content.
    scanner.ScriptToolbar.BitmapID = 7;
    pugi::xml_document second;
    pugi::xml_node scannerElement = second.append_child("Type");
    scanner.Serialize(scannerElement, false);
    EXPECT_FALSE(scannerElement.child("RemoveLoadedFiles"));
    EXPECT_STREQ(scannerElement.attribute("ScanUIType").value(), "Qantivo");
    EXPECT_STREQ(
        scannerElement.child("SeparationOptions").child("SeparationOptions").child_value("MaxBlacknessPercentage"),
        "0");
    EXPECT_EQ(XmlText(scannerElement.child("ScriptToolbar")), "<ScriptToolbar ID=\"7\"/>");
    EXPECT_FALSE(ReadType(XmlText(scannerElement).c_str()).ScanSource.RemoveLoadedFiles);
}

TEST_F(BatchTypeTest, HalvernDestinationReadsAsFolder)
{
    // "HV" is accepted but turned into the folder destination, so it raises no error as an unknown
    // name such as "Mail" does. "QV" keeps its own value.
    EXPECT_EQ(ReadType(R"(<Type ExportType="HV"/>)").ExportType, ExportDestination::Folder);
    EXPECT_EQ(ReadType(R"(<Type ExportType="QV"/>)").ExportType, ExportDestination::QV);
}

TEST_F(BatchTypeTest, UnknownNamesAndBadNumbersAreRefused)
{
    // Each source is well-formed XML with one value that cannot be converted, and text is that
    // value as the error must report it. The rows cover names of choices, numbers, a flag and
    // nested elements. The barcode type is unsigned, so "-1" is refused there.
    const struct
    {
        const char* source;
        const char* text;
    } cases[] = {
        {R"(<Type SourceType="Scanner"/>)", "Scanner"},
        {R"(<Type SourceType="Wia" ScanUIType="Web"/>)", "Web"},
        {R"(<Type ExportType="Mail"/>)", "Mail"},
        {R"(<Type><SeparationOptions BatchPriority="Urgent"/></Type>)", "Urgent"},
        {R"(<Type><SeparationOptions DocSeparationEvent="Barcode"/></Type>)", "Barcode"},
        {R"(<Type><ImageProcessingOptions ImageRotationType="Left"/></Type>)", "Left"},
        {R"(<Type><Scripts><Script Event="OnIdle"/></Scripts></Type>)", "OnIdle"},
        {R"(<Type><ExportOptions><ToFolder><ImageSavingOptions Color="Sepia"/></ToFolder></ExportOptions></Type>)",
         "Sepia"},
        {R"(<Type ScanID="twelve"/>)", "twelve"},
        {R"(<Type><SeparationOptions><BarcodeType>-1</BarcodeType></SeparationOptions></Type>)", "-1"},
        {R"(<Type><PageSizeCheckingOptions CheckWidth="maybe"/></Type>)", "maybe"},
        {R"(<Type><ScriptToolbar ID="7"><Button Icon="x"/></ScriptToolbar></Type>)", "x"},
    };
    for (const auto& c : cases) {
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(c.source));
        CBatchType type;
        // Caught by hand instead of with EXPECT_THROW because the message identifier and its
        // parameter are checked too.
        try {
            type.Serialize(document.document_element(), true);
            // Reached when Serialize accepts the value. Without it, a reader that ignored the bad
            // value would pass unnoticed.
            ADD_FAILURE() << "accepted " << c.source;
        } catch (const CCheckException& e) {
            EXPECT_EQ(e.MessageId(), u"ERR_XML_UNCONVERTABLE_VALUE"_s) << c.source;
            EXPECT_EQ(e.Params().value(0), QString::fromUtf8(c.text)) << c.source;
        }
    }
}

TEST_F(BatchTypeTest, EmptyEventNameIsNoEventAndEmptyScriptListGetsAGlobalModule)
{
    // An empty event name is the one unknown-looking name that is not refused: it means no event.
    const CBatchType type = ReadType(R"(<Type><Scripts><Script Event=""><Script>a</Script></Script></Scripts></Type>)");
    EXPECT_EQ(type.Scripts[0].Event, ScriptEvent::None);

    // The empty element replaces the scripts with nothing, yet entry 0 must exist afterwards, as
    // lookups treat it as the global module.
    const CBatchType empty = ReadType(R"(<Type><Scripts/></Type>)");
    ASSERT_EQ(empty.Scripts.GetSize(), 1);
    EXPECT_TRUE(empty.Scripts[0].Name.isEmpty());
}

TEST_F(BatchTypeTest, CopyingGivesTheCopyItsOwnFiles)
{
    // The fake host gives out profile identifiers from 100 and bitmap identifiers from 200, so
    // copies are easily told from the originals 12 and 7.
    CFakeBatchTypesHost host;
    const QString folder = GetScanProfilesFolder({});
    // Of the files a profile can have, just the one of index 0 is written. The copy must then have
    // that one alone, with no file of index 1 and no preview.
    WriteFile(GetScanProfilePath(12, 0), "profile 12");
    WriteFile(GetScriptToolbarBitmapPath(7), "bitmap 7");

    const CBatchType source = NonDefaultBatchType();
    // A plain copy still has identifiers 12 and 7 and so shares its files with the source. The two
    // calls below copy the files under new identifiers and store these in the copy; without them,
    // a change to one type's files would affect both.
    CBatchType copy = source;
    DuplicateScanProfile(copy.ScanSource.ScanID, host);
    DuplicateToolbarBitmap(copy.ScriptToolbar, host);

    EXPECT_EQ(copy.ScanSource.ScanID, 100);
    EXPECT_EQ(copy.ScriptToolbar.BitmapID, 200);
    EXPECT_EQ(copy.ScriptToolbar.Buttons.GetSize(), 2);
    EXPECT_EQ(ReadFile(GetScanProfilePath(100, 0)), "profile 12");
    EXPECT_FALSE(FileSystem::Exists(GetScanProfilePath(100, 1)));
    EXPECT_FALSE(FileSystem::Exists(GetScanPreviewPath(100)));
    EXPECT_EQ(ReadFile(GetScriptToolbarBitmapPath(200)), "bitmap 7");
    EXPECT_EQ(ReadFile(GetScanProfilePath(12, 0)), "profile 12");
    // The complete listing shows that the originals are still there and that nothing else was
    // created. The order is by text, so "100.prf" comes before "12.prf".
    EXPECT_EQ(FileSystem::ListFiles(folder, u"*"_s),
              QStringList({u"100.prf"_s, u"12.prf"_s, u"200.tlb"_s, u"7.tlb"_s}));

    // With both identifiers at -1 there is nothing to copy. They stay -1 and no new ones are taken
    // from the host, so its counters stand just one past those used above.
    CBatchType plain;
    DuplicateScanProfile(plain.ScanSource.ScanID, host);
    DuplicateToolbarBitmap(plain.ScriptToolbar, host);
    EXPECT_EQ(plain.ScanSource.ScanID, -1);
    EXPECT_EQ(plain.ScriptToolbar.BitmapID, -1);
    EXPECT_EQ(host.nextScanProfileId, 101);
    EXPECT_EQ(host.nextToolbarBitmapId, 201);
}

TEST_F(BatchTypeTest, ProfileFilePaths)
{
    // The profiles folder is named after the batch-types file with the last extension replaced, so
    // "Types.v2.xml" gives "Types.v2.spr" and the ".v2" is kept.
    SetBatchTypesPath(Path(u"custom/Types.v2.xml"_s));
    EXPECT_EQ(GetScanProfilesFolder({}), Path(u"custom/Types.v2.spr"_s));
    // An explicit path takes the place of the one that was set.
    EXPECT_EQ(GetScanProfilesFolder(u"/x/other.xml"_s), u"/x/other.spr"_s);
    // Index 0 selects the ".prf" file and index 1 the ".ntp" file. Without a folder argument, the
    // path lies in the profiles folder of the current batch-types file.
    EXPECT_EQ(GetScanProfilePath(0, 0), Path(u"custom/Types.v2.spr/0.prf"_s));
    EXPECT_EQ(GetScanProfilePath(5, 1, u"/p"_s), u"/p/5.ntp"_s);
    EXPECT_EQ(GetScanPreviewPath(5, u"/p"_s), u"/p/5.prv"_s);
    EXPECT_EQ(GetScriptToolbarBitmapPath(3), Path(u"custom/Types.v2.spr/3.tlb"_s));
    // An empty path returns to the default location and also removes the setting made above.
    SetBatchTypesPath({});
    EXPECT_EQ(GetBatchTypesPath(), GetDefaultBatchTypesPath());
    EXPECT_TRUE(GetDefaultBatchTypesPath().endsWith(u"/Quorv/PellaryQV/2.0/BatchTypes.xml"_s));
}
