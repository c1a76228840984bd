/*
 * Round-trips the export options through XML and checks the helpers that turn paths and URLs into
 * captions, server roots, project path parts and FTP addresses. NonDefaultOptions supplies a
 * changed record, Write serializes options under a Type element, Parse supplies hand-written XML,
 * and Text flattens documents so that two can be compared as strings. The flag passed to Serialize
 * sets the direction: true reads from the element, false writes to it. Tests that serialize
 * options or scramble passwords run on the ExportOptionsTest fixture.
 */
#include "Services/Options/ExportOptions.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Services/Server/ServerLogin.h"
#include "Support/SavingOptions.h"
#include "Support/TempHomeTest.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Qt::StringLiterals;

namespace
{
CRegistrationParam Value(const QString& name, const QString& value)
{
    CRegistrationParam param;
    param.Name = name;
    param.Value = value;
    return param;
}

// Every field of every destination away from its default.
CExportOptions NonDefaultOptions()
{
    CExportOptions o;
    o.ToFolder.ImageSavingOptions = SavingOptions(ImageFormat::Png, ImageColor::Gray, ImageQuality::High,
                                                  ImageCodec::Uncompressed, 100, DocumentSaving::AsFolder);
    // The double space shows whether whitespace inside a value survives the round trip.
    o.ToFolder.Path = u"/srv/out  put"_s;
    // B has a name but no value, so the list also covers an entry with an empty value.
    o.ToFolder.RegistrationValues = {Value(u"A"_s, u"1"_s), Value(u"B"_s, {})};
    o.ToFolder.BatchTypeName = u"Invoices"_s;
    o.ToFolder.ShowBeforeExport = false;

    o.ToFTP.ImageSavingOptions = SavingOptions(ImageFormat::Tif, ImageColor::Color, ImageQuality::Custom,
                                               ImageCodec::Jpeg, 55, DocumentSaving::AsFolder);
    o.ToFTP.URL = u"ftp://files.example.org/in"_s;
    o.ToFTP.LoginType = FtpLoginType::Authorized;
    o.ToFTP.Login = u"scanner"_s;
    // Mixes a non-ASCII letter, a semicolon and a tab, so scrambling and the escaping of control
    // characters are both exercised when the password is stored in XML.
    o.ToFTP.Password = u"s\u00E9cret;\t1"_s;
    o.ToFTP.RegistrationValues = {Value(u"C"_s, u"3"_s)};
    o.ToFTP.BatchTypeName = u"Letters"_s;
    o.ToFTP.ShowBeforeExport = false;

    o.ToQantivo.ImageSavingOptions = SavingOptions(ImageFormat::Jpg, ImageColor::Gray, ImageQuality::Low,
                                                   ImageCodec::Uncompressed, 100, DocumentSaving::AsMultipageFile);
    // Address, user and an empty password joined by semicolons, the form that SplitProjectPath
    // takes apart.
    o.ToQantivo.LocalProjectPath = u"https://capture.example.org/Projects/P1;user;"_s;
    o.ToQantivo.BatchTypeID = 17;
    o.ToQantivo.SpecifyRegistrationParameters = true;
    o.ToQantivo.RegistrationValues = {Value(u"D"_s, u"4"_s)};
    o.ToQantivo.BatchName = u"Morning"_s;
    // The line break has to come back unchanged, as the comparison of the rewritten text would
    // show.
    o.ToQantivo.BatchDescription = u"line one\nline two"_s;
    o.ToQantivo.ShowBeforeExport = false;

    o.ToHalvern.ServerLocation = u"hv.example.org"_s;
    o.ToHalvern.Workflow = u"Mail"_s;
    o.ToHalvern.ShowBeforeExport = false;

    o.ByScript.Script = u"function Export() {}"_s;
    o.ByScript.Language = ScriptLanguage::VBScript;
    o.ByScript.ModuleScript = u"Dim x"_s;
    o.ByScript.ModuleLanguage = ScriptLanguage::VBScript;
    o.ByScript.RegistrationValues = {Value(u"E"_s, u"5"_s)};
    o.ByScript.BatchTypeName = u"Forms"_s;
    o.ByScript.BatchTypeUID = u"0d5a1c9e-3f7b-4c2a-9e61-1b2c3d4e5f60"_s;
    o.ByScript.ShowBeforeExport = false;
    return o;
}

// Raw output without a declaration has no indentation or line breaks added, so equal strings mean
// the same elements, attributes and text in the same order.
std::string Text(const CXmlDocumentPtr& document)
{
    std::ostringstream out;
    document->save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

// Takes a copy because Serialize also reads into its object and so cannot be called on a const
// one; callers can pass constants and temporaries. The options end up in an ExportOptions child of
// the Type element.
CXmlDocumentPtr Write(CExportOptions options)
{
    CXmlDocumentPtr document = CreateXmlDocument();
    options.Serialize(GetDocumentElement(document, false, u"Type"_s), false);
    return document;
}

// Malformed XML records a test failure with the source text but does not stop the test; the
// document is returned either way.
CXmlDocumentPtr Parse(const char* source)
{
    CXmlDocumentPtr document = CreateXmlDocument();
    EXPECT_TRUE(document->load_string(source)) << source;
    return document;
}

class ExportOptionsTest : public TempHomeTest
{
};
} // namespace

TEST(ExportOptionsDefaultsTest, NewOptions)
{
    const CExportOptions o;
    EXPECT_TRUE(o.ToFolder.ShowBeforeExport);
    EXPECT_TRUE(o.ToFTP.ShowBeforeExport);
    EXPECT_TRUE(o.ToQantivo.ShowBeforeExport);
    EXPECT_TRUE(o.ToHalvern.ShowBeforeExport);
    EXPECT_TRUE(o.ByScript.ShowBeforeExport);
    // The folder and FTP destinations share these image defaults. Qantivo is left out of the loop
    // because its color default differs, as checked below.
    for (const CImageSavingOptions* saving : {&o.ToFolder.ImageSavingOptions, &o.ToFTP.ImageSavingOptions}) {
        EXPECT_EQ(saving->Format, ImageFormat::Tif);
        EXPECT_EQ(saving->Quality, ImageQuality::Best);
        EXPECT_EQ(saving->Color, ImageColor::BlackWhite);
    }
    EXPECT_EQ(o.ToQantivo.ImageSavingOptions.Color, ImageColor::Color);
    EXPECT_EQ(o.ToFTP.LoginType, FtpLoginType::Anonymous);
    EXPECT_EQ(o.ByScript.Language, ScriptLanguage::JavaScript);
    EXPECT_FALSE(o.ToQantivo.SpecifyRegistrationParameters);
}

TEST_F(ExportOptionsTest, AllDestinationsReadBackEqual)
{
    const CXmlDocumentPtr written = Write(NonDefaultOptions());
    CExportOptions read;
    read.Serialize(written->document_element(), true);
    // Writing the read options again compares all stored fields at once. A field that Serialize
    // skipped in both directions would still pass here, so a few values are also checked directly.
    EXPECT_EQ(Text(Write(read)), Text(written));

    EXPECT_EQ(read.ToFTP.Password, u"s\u00E9cret;\t1"_s);
    EXPECT_EQ(read.ToFTP.ImageSavingOptions.JpgQuality, 55);
    EXPECT_EQ(read.ToQantivo.BatchTypeID, 17);
    EXPECT_EQ(read.ByScript.RegistrationValues[0].Value, u"5"_s);
    EXPECT_FALSE(read.ToHalvern.ShowBeforeExport);

    // The destinations stand in their fixed order.
    QStringList order;
    for (CXmlNode child : written->document_element().child("ExportOptions").children())
        order << QString::fromUtf8(child.name());
    EXPECT_EQ(order, QStringList({u"ToFolder"_s, u"ToFTP"_s, u"ToQantivo"_s, u"ToHalvern"_s, u"ByScript"_s}));
}

TEST_F(ExportOptionsTest, FtpPasswordIsStoredScrambled)
{
    CExportOptions options;
    options.ToFTP.Password = u"open sesame"_s;
    const CXmlDocumentPtr written = Write(options);
    const CXmlElement password = written->document_element().child("ExportOptions").child("ToFTP").child("Password");
    ASSERT_TRUE(password);
    // The stored text has its control characters escaped, so it must be unescaped before it can be
    // compared with the scrambler's output.
    const QString stored = UnescapeXmlControlChars(GetXmlNodeText(password));
    EXPECT_NE(stored, u"open sesame"_s);
    EXPECT_EQ(stored, ScrambleServerPassword(u"open sesame"_s, true));

    // An empty password still writes its element, with no text in it. The target of the read
    // starts with a password, so the last check proves that a present but empty element clears the
    // field instead of leaving the old value.
    options.ToFTP.Password.clear();
    const CXmlDocumentPtr empty = Write(options);
    const CXmlElement emptyPassword = empty->document_element().child("ExportOptions").child("ToFTP").child("Password");
    ASSERT_TRUE(emptyPassword);
    EXPECT_STREQ(emptyPassword.child_value(), "");
    CExportOptions read = NonDefaultOptions();
    read.Serialize(empty->document_element(), true);
    EXPECT_TRUE(read.ToFTP.Password.isEmpty());
}

TEST_F(ExportOptionsTest, AbsentItemsLeaveFieldsAlone)
{
    CExportOptions read = NonDefaultOptions();
    // With no ExportOptions element at all nothing is touched, not even the registration values,
    // which a present destination record would replace.
    read.Serialize(Parse("<Type/>")->document_element(), true);
    EXPECT_EQ(Text(Write(read)), Text(Write(NonDefaultOptions())));

    // A record without its Halvern element keeps the Halvern options; a present record that lacks a
    // field keeps that field, but its registration values are read afresh.
    read.Serialize(
        Parse("<Type><ExportOptions><ToFolder ShowBeforeExport='true'/></ExportOptions></Type>")->document_element(),
        true);
    EXPECT_EQ(read.ToHalvern.ServerLocation, u"hv.example.org"_s);
    EXPECT_FALSE(read.ToHalvern.ShowBeforeExport);
    EXPECT_TRUE(read.ToFolder.ShowBeforeExport);
    EXPECT_EQ(read.ToFolder.Path, u"/srv/out  put"_s);
    EXPECT_EQ(read.ToFolder.ImageSavingOptions.Format, ImageFormat::Png);
    EXPECT_TRUE(read.ToFolder.RegistrationValues.IsEmpty());
}

TEST_F(ExportOptionsTest, EnumerationNames)
{
    CExportOptions read;
    // Enumeration names are matched without regard to case: the lower-case 'authorized' and the
    // upper-case 'VBSCRIPT' both resolve.
    read.Serialize(Parse("<T><ExportOptions><ToFTP LoginType='authorized'/><ByScript Language='VBSCRIPT' "
                         "ModuleLanguage='javascript'/></ExportOptions></T>")
                       ->document_element(),
                   true);
    EXPECT_EQ(read.ToFTP.LoginType, FtpLoginType::Authorized);
    EXPECT_EQ(read.ByScript.Language, ScriptLanguage::VBScript);
    EXPECT_EQ(read.ByScript.ModuleLanguage, ScriptLanguage::JavaScript);

    // An unknown name or a number with letters in it is refused with an exception; it does not
    // fall back to the default value.
    const char* refused[] = {
        "<T><ExportOptions><ToFTP LoginType='Guest'/></ExportOptions></T>",
        "<T><ExportOptions><ByScript Language='Perl'/></ExportOptions></T>",
        "<T><ExportOptions><ToQantivo><BatchTypeID>x1</BatchTypeID></ToQantivo></ExportOptions></T>"};
    for (const char* source : refused) {
        // Fresh options for each source keep a partly completed read from carrying over into the
        // next case.
        CExportOptions options;
        try {
            options.Serialize(Parse(source)->document_element(), true);
            ADD_FAILURE() << "accepted " << source;
        } catch (const CCheckException& e) {
            EXPECT_EQ(e.MessageId(), u"ERR_XML_UNCONVERTABLE_VALUE"_s);
        }
    }
}

TEST_F(ExportOptionsTest, OneDestinationAlone)
{
    CExportOptions source = NonDefaultOptions();
    CXmlDocumentPtr document = CreateXmlDocument();
    const CXmlElement element = GetDocumentElement(document, false, u"ExportOptions"_s);
    // The destination is written directly under the element passed in, so the caller supplies
    // ExportOptions itself. Serialize instead takes the parent and works on an ExportOptions
    // child.
    source.SerializeDestination(element, false, ExportDestination::FTP);
    EXPECT_STREQ(element.first_child().name(), "ToFTP");
    EXPECT_FALSE(element.first_child().next_sibling());

    CExportOptions read;
    read.SerializeDestination(element, true, ExportDestination::FTP);
    EXPECT_EQ(read.ToFTP.URL, source.ToFTP.URL);
    EXPECT_EQ(read.ToFTP.Password, source.ToFTP.Password);
    // Reading one destination leaves the others as they were, here at their defaults.
    EXPECT_TRUE(read.ToFolder.Path.isEmpty());

    // 5 and -1 name no destination. They raise an internal error both when reading and when
    // writing.
    EXPECT_THROW(read.SerializeDestination(element, true, 5), CInternalError);
    EXPECT_THROW(read.SerializeDestination(element, false, -1), CInternalError);
}

TEST(ExportOptionsCopyTest, CopyAndRegistrationValues)
{
    const CExportOptions source = NonDefaultOptions();
    CExportOptions copy;
    CExportOptions::CopyTo(source, copy);
    EXPECT_EQ(copy.ToFTP.Password, source.ToFTP.Password);
    EXPECT_EQ(copy.ToQantivo.RegistrationValues.GetSize(), 1);
    EXPECT_EQ(copy.ByScript.BatchTypeUID, source.ByScript.BatchTypeUID);

    // Comparing addresses proves that the result refers to the list inside the options and not to
    // a copy, so a change made through it reaches the options.
    EXPECT_EQ(&copy.GetRegistrationValues(ExportDestination::Folder), &copy.ToFolder.RegistrationValues);
    EXPECT_EQ(&copy.GetRegistrationValues(ExportDestination::FTP), &copy.ToFTP.RegistrationValues);
    EXPECT_EQ(&copy.GetRegistrationValues(ExportDestination::QV), &copy.ToQantivo.RegistrationValues);
    EXPECT_EQ(&copy.GetRegistrationValues(ExportDestination::Script), &copy.ByScript.RegistrationValues);
    // Halvern has no registration values to hand out, so asking for them is an internal error and
    // not an empty list.
    EXPECT_THROW(copy.GetRegistrationValues(ExportDestination::HV), CInternalError);
}

TEST(ExportCaptionTest, Captions)
{
    CExportOptions options;
    options.ToFolder.Path = u"/srv/export"_s;
    options.ToFTP.URL = u"ftp://user@files.example.org:2121/in/box"_s;
    options.ToHalvern.ServerLocation = u"hv.example.org"_s;
    options.ToHalvern.Workflow = u"Mail"_s;
    CExportOptions local;
    local.ToQantivo.LocalProjectPath = u"/data/projects/P1"_s;
    local.ToFTP.URL = u"files.example.org/in"_s;
    CExportOptions server;
    server.ToQantivo.LocalProjectPath = u"http://capture.example.org/Projects/P1;user;pw"_s;
    CExportOptions rootOnly;
    // Without a path the caption is the server root alone, with the scheme in lower case.
    rootOnly.ToQantivo.LocalProjectPath = u"HTTPS://capture.example.org"_s;

    const struct
    {
        // A non-empty result path wins over the options, and the caption is its text before the
        // first bar: "/out/batch 1|42|x" gives "/out/batch 1", and "|hidden" gives an empty
        // caption.
        QString resultPath;
        // May be null. With an empty result path as well, the caption is empty.
        const CExportOptions* options;
        // Matters only when the caption has to come from the options: 7 passes beside a result
        // path, while 5 throws in the check after the loop.
        int32_t type;
        QString expected;
    } cases[] = {
        {u"/out/batch 1|42|x"_s, &options, ExportDestination::Folder, u"/out/batch 1"_s},
        {u"|hidden"_s, nullptr, 7, u""_s},
        {u"/out/whole"_s, nullptr, ExportDestination::FTP, u"/out/whole"_s},
        {{}, nullptr, ExportDestination::Folder, {}},
        {{}, &options, ExportDestination::Folder, u"/srv/export"_s},
        {{}, &options, ExportDestination::FTP, u"ftp://files.example.org/in/box"_s},
        {{}, &local, ExportDestination::FTP, u"files.example.org/in"_s},
        {{}, &local, ExportDestination::QV, u"QV: /data/projects/"_s},
        {{}, &server, ExportDestination::QV, u"QV: http://capture.example.org/P1"_s},
        {{}, &rootOnly, ExportDestination::QV, u"QV: https://capture.example.org"_s},
        {{}, &options, ExportDestination::HV, u"HV: hv.example.org/Mail"_s},
        {{}, &options, ExportDestination::Script, Messages::Text(u"MSG_PY_EXPORTED_BY_SCRIPT"_s)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetExportDestinationCaption(c.resultPath, c.options, c.type), c.expected) << c.type;
    EXPECT_THROW(GetExportDestinationCaption({}, &options, 5), CInternalError);
}

// The root runs up to the first slash or backslash after the scheme and keeps any port. The scheme
// is matched without regard to case and returned in lower case, but the host keeps its spelling.
// Other schemes, local paths and a missing host give an empty root.
TEST(ServerRootTest, SchemeAndHost)
{
    const struct
    {
        QString url;
        QString root;
    } cases[] = {
        {u"http://capture.example.org/Service/x.asmx"_s, u"http://capture.example.org"_s},
        {u"HTTPS://Capture.Example.org/a"_s, u"https://Capture.Example.org"_s},
        {u"http://host\\share\\dir"_s, u"http://host"_s},
        {u"https://host:8443"_s, u"https://host:8443"_s},
        {u"ftp://host/dir"_s, u""_s},
        {u"http://"_s, u""_s},
        {u"https://"_s, u""_s},
        {u"http:///dir"_s, u""_s},
        {u"https://\\dir"_s, u""_s},
        {u"/local/path"_s, u""_s},
        {u""_s, u""_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetServerRootFromUrl(c.url), c.root) << c.url.toStdString();
}

TEST_F(ExportOptionsTest, ProjectPathParts)
{
    // Only the stored form is scrambled. SplitProjectPath has to return the plain password,
    // including the semicolon that is also the separator.
    const QString scrambled = ScrambleServerPassword(u"pa;ss"_s, true);
    const struct
    {
        QString path;
        // The address is the text before the first semicolon, followed by user and password;
        // missing parts come back empty. The relative path is filled for server addresses only: a
        // single segment is kept, as in P1, but of several the last is dropped, so "A/B/" gives
        // "A" and "A\B\C" gives "A\B".
        CProjectPathParts parts;
    } cases[] = {
        {u"http://srv/P1;john;"_s + scrambled, {u"http://srv/P1"_s, u"P1"_s, u"john"_s, u"pa;ss"_s}},
        {u"http://srv/P1;john;"_s, {u"http://srv/P1"_s, u"P1"_s, u"john"_s, {}}},
        {u"http://srv/P1;john"_s, {u"http://srv/P1"_s, u"P1"_s, u"john"_s, {}}},
        {u"http://srv/P1;"_s, {u"http://srv/P1"_s, u"P1"_s, {}, {}}},
        {u"http://srv/A/B/"_s, {u"http://srv/A/B/"_s, u"A"_s, {}, {}}},
        {u"http://srv/A\\B\\C"_s, {u"http://srv/A\\B\\C"_s, u"A\\B"_s, {}, {}}},
        {u"http://srv/"_s, {u"http://srv/"_s, {}, {}, {}}},
        {u"http://srv"_s, {u"http://srv"_s, {}, {}, {}}},
        {u"/data/projects/P1"_s, {u"/data/projects/P1"_s, {}, {}, {}}},
        {u";;"_s, {{}, {}, {}, {}}},
    };
    for (const auto& c : cases) {
        const CProjectPathParts parts = SplitProjectPath(c.path);
        const std::string where = c.path.toStdString();
        EXPECT_EQ(parts.Address, c.parts.Address) << where;
        EXPECT_EQ(parts.RelativeProjectPath, c.parts.RelativeProjectPath) << where;
        EXPECT_EQ(parts.UserName, c.parts.UserName) << where;
        EXPECT_EQ(parts.Password, c.parts.Password) << where;
    }
}

TEST(FtpAddressTest, AddressesGetTheFtpPrefix)
{
    const struct
    {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"ftp:\\\\host/in", "ftp://host/in"}, {"FTP:\\\\host/in", "ftp://host/in"}, {"FTP://Host/in", "FTP://Host/in"},
        {"host/in", "ftp://host/in"},         {"ftp://host", "ftp://host"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeFtpAddress(QString::fromLatin1(c.typed)), QString::fromLatin1(c.stored)) << c.typed;
}
