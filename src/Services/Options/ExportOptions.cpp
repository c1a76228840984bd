/*
 * Moves the export options between memory and XML, and takes apart or builds the addresses they
 * contain. One set of functions serves both directions: the reading flag decides whether a field
 * is filled from the element or written to it, so the two cannot drift apart. CExportOptions picks
 * the child element by destination number and hands it to the overload for that record. The
 * address functions work on text alone and contact no server; captions are built on top of them,
 * so a change in how an address is split also shows in the captions.
 */
#include "Services/Options/ExportOptions.h"

#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Services/Server/ServerLogin.h"

#include <QUrl>

using namespace Qt::StringLiterals;

// In this table and the two below, the row with the null name is the end mark. Its 0 could not
// serve as one, since 0 is also a real value such as Folder or Lowest.
const CEnumItem ExportTypeNames[] = {{ExportDestination::Folder, "Folder"}, {ExportDestination::FTP, "FTP"},
                                     {ExportDestination::QV, "QV"},         {ExportDestination::HV, "HV"},
                                     {ExportDestination::Script, "Script"}, {0, nullptr}};
const CEnumItem PriorityNames[] = {{ItemPriority::Lowest, "Lowest"},   {ItemPriority::Low, "Low"},
                                   {ItemPriority::Normal, "Normal"},   {ItemPriority::High, "High"},
                                   {ItemPriority::Highest, "Highest"}, {0, nullptr}};
const CEnumItem ScriptLanguageNames[] = {
    {ScriptLanguage::JavaScript, "JavaScript"}, {ScriptLanguage::VBScript, "VBScript"}, {0, nullptr}};

CUnicodeString GetScriptLanguageName(int32_t language)
{
    return language == ScriptLanguage::JavaScript ? u"JavaScript"_s : u"VBScript"_s;
}

namespace
{
const CEnumItem LoginTypeNames[] = {
    {FtpLoginType::Anonymous, "Anonymous"}, {FtpLoginType::Authorized, "Authorized"}, {0, nullptr}};

// Indexed by the ExportDestination value, so the order must follow that enumeration: 1 gives
// "ToFTP", 4 gives "ByScript". The texts are element names in stored files; with a changed one,
// the record in an existing file would no longer be found.
const char* const DestinationElementNames[] = {"ToFolder", "ToFTP", "ToQantivo", "ToHalvern", "ByScript"};

// Fixes the last two flags in one place, so that the four records with registration values are
// stored alike.
void SerializeValues(CXmlElement element, bool reading, CRegistrationParams& values)
{
    SerializeRegistrationParams(values, element, reading, true, false);
}

void Serialize(CXmlElement e, bool reading, CFolderExportOptions& o)
{
    SerializeBoolAttribute(e, reading, o.ShowBeforeExport, u"ShowBeforeExport"_s);
    XmlSerializeString(e, reading, o.Path, u"Path"_s);
    o.ImageSavingOptions.Serialize(e, reading);
    SerializeValues(e, reading, o.RegistrationValues);
    XmlSerializeString(e, reading, o.BatchTypeName, u"BatchTypeName"_s);
}

void Serialize(CXmlElement e, bool reading, CFTPExportOptions& o)
{
    SerializeBoolAttribute(e, reading, o.ShowBeforeExport, u"ShowBeforeExport"_s);
    XmlSerializeString(e, reading, o.URL, u"URL"_s);
    SerializeEnumValue(e, reading, o.LoginType, u"LoginType"_s, LoginTypeNames);
    XmlSerializeString(e, reading, o.Login, u"Login"_s);
    // Works on a copy, because the member stays in clear while the element gets the scrambled
    // text. When reading, the copy starts empty and is filled by the next call.
    CUnicodeString password = reading ? CUnicodeString() : ScrambleServerPassword(o.Password, true);
    // Unscrambled only when reading and when the call reports success; otherwise the password
    // already in the record stays.
    if (XmlSerializeString(e, reading, password, u"Password"_s) && reading)
        o.Password = ScrambleServerPassword(password, false);
    o.ImageSavingOptions.Serialize(e, reading);
    SerializeValues(e, reading, o.RegistrationValues);
    XmlSerializeString(e, reading, o.BatchTypeName, u"BatchTypeName"_s);
}

void Serialize(CXmlElement e, bool reading, CQVExportOptions& o)
{
    SerializeBoolAttribute(e, reading, o.ShowBeforeExport, u"ShowBeforeExport"_s);
    XmlSerializeString(e, reading, o.LocalProjectPath, u"LocalProjectPath"_s);
    XmlSerializeInt(e, reading, o.BatchTypeID, u"BatchTypeID"_s);
    XmlSerializeString(e, reading, o.BatchName, u"BatchName"_s);
    XmlSerializeString(e, reading, o.BatchDescription, u"BatchDescription"_s);
    XmlSerializeBool(e, reading, o.SpecifyRegistrationParameters, u"SpecifyRegistrationParameters"_s);
    SerializeValues(e, reading, o.RegistrationValues);
    o.ImageSavingOptions.Serialize(e, reading);
}

void Serialize(CXmlElement e, bool reading, CHVExportOptions& o)
{
    SerializeBoolAttribute(e, reading, o.ShowBeforeExport, u"ShowBeforeExport"_s);
    XmlSerializeString(e, reading, o.ServerLocation, u"ServerLocation"_s);
    XmlSerializeString(e, reading, o.Workflow, u"Workflow"_s);
}

void Serialize(CXmlElement e, bool reading, CScriptExportOptions& o)
{
    SerializeBoolAttribute(e, reading, o.ShowBeforeExport, u"ShowBeforeExport"_s);
    SerializeEnumValue(e, reading, o.Language, u"Language"_s, ScriptLanguageNames);
    XmlSerializeString(e, reading, o.Script, u"Script"_s);
    SerializeEnumValue(e, reading, o.ModuleLanguage, u"ModuleLanguage"_s, ScriptLanguageNames);
    XmlSerializeString(e, reading, o.ModuleScript, u"ModuleScript"_s);
    SerializeValues(e, reading, o.RegistrationValues);
    XmlSerializeString(e, reading, o.BatchTypeName, u"BatchTypeName"_s);
    XmlSerializeString(e, reading, o.BatchTypeUID, u"BatchTypeUID"_s);
}

bool IsSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

// Takes both kinds of slash. The -1 for "none" suits the callers: left(-1) yields the whole text
// in Qt, and the last index plus one becomes 0, the start of the text.
int IndexOfSeparator(const CUnicodeString& text, int from = 0)
{
    for (int i = from; i < text.size(); ++i) {
        if (IsSeparator(text[i]))
            return i;
    }
    return -1;
}

int LastIndexOfSeparator(const CUnicodeString& text)
{
    for (int i = int(text.size()) - 1; i >= 0; --i) {
        if (IsSeparator(text[i]))
            return i;
    }
    return -1;
}

// "ftp://" with the host and the path of the address, or the address as it is when it does not crack.
CUnicodeString FtpCaption(const CUnicodeString& url)
{
    const QUrl cracked(url, QUrl::StrictMode);
    if (!cracked.isValid() || cracked.host().isEmpty())
        return url;
    return u"ftp://"_s + cracked.host() + cracked.path();
}

CUnicodeString ProjectCaption(const CUnicodeString& localProjectPath)
{
    const CUnicodeString root = GetServerRootFromUrl(localProjectPath);
    if (root.isEmpty())
        return FileSystem::GetDrivePath(localProjectPath);
    const CUnicodeString address = SplitProjectPath(localProjectPath).Address;
    if (root.size() >= address.size())
        return root;
    return FileSystem::MergePath(root, address.mid(LastIndexOfSeparator(address) + 1));
}
} // namespace

void CExportOptions::Serialize(CXmlNode node, bool reading)
{
    const CXmlElement element = GetOrCreateChildElement(node, reading, u"ExportOptions"_s);
    if (!element)
        return;
    // Counts through the destination numbers, so these must stay consecutive from Folder to
    // Script.
    for (int32_t type = ExportDestination::Folder; type <= ExportDestination::Script; ++type)
        SerializeDestination(element, reading, type);
}

void CExportOptions::SerializeDestination(CXmlNode node, bool reading, int32_t type)
{
    // Must come before the name lookup below, which would otherwise read outside the array.
    PY_ASSERT(type >= ExportDestination::Folder && type <= ExportDestination::Script);
    const CXmlElement element =
        GetOrCreateChildElement(node, reading, QString::fromLatin1(DestinationElementNames[type]));
    if (!element)
        return;
    // The "::" is needed because inside the class the plain name Serialize finds the member
    // function and hides the overloads. Script can be the default branch, since the assertion has
    // ruled out other numbers.
    switch (type) {
    case ExportDestination::Folder:
        return ::Serialize(element, reading, ToFolder);
    case ExportDestination::FTP:
        return ::Serialize(element, reading, ToFTP);
    case ExportDestination::QV:
        return ::Serialize(element, reading, ToQantivo);
    case ExportDestination::HV:
        return ::Serialize(element, reading, ToHalvern);
    default:
        return ::Serialize(element, reading, ByScript);
    }
}

void CExportOptions::CopyTo(const CExportOptions& source, CExportOptions& destination)
{
    destination = source;
}

// The reference points into this object: changes made through it change the record, and it must
// not outlive the options.
CRegistrationParams& CExportOptions::GetRegistrationValues(int32_t type)
{
    switch (type) {
    case ExportDestination::Folder:
        return ToFolder.RegistrationValues;
    case ExportDestination::FTP:
        return ToFTP.RegistrationValues;
    case ExportDestination::QV:
        return ToQantivo.RegistrationValues;
    case ExportDestination::Script:
        return ByScript.RegistrationValues;
    default:
        PY_INTERNAL_ERROR();
    }
}

CUnicodeString GetExportDestinationCaption(const CUnicodeString& resultPath, const CExportOptions* options,
                                           int32_t type)
{
    // A known result wins over the options, and the type is then not looked at. Without a "|"
    // indexOf gives -1, and left(-1) returns the whole path.
    if (!resultPath.isEmpty())
        return resultPath.left(resultPath.indexOf(u'|'));
    if (!options)
        return {};
    switch (type) {
    case ExportDestination::Folder:
        return options->ToFolder.Path;
    case ExportDestination::FTP:
        return FtpCaption(options->ToFTP.URL);
    case ExportDestination::QV:
        return u"QV: "_s + ProjectCaption(options->ToQantivo.LocalProjectPath);
    case ExportDestination::HV:
        return u"HV: "_s + FileSystem::MergePath(options->ToHalvern.ServerLocation, options->ToHalvern.Workflow);
    case ExportDestination::Script:
        return Messages::Text(u"MSG_PY_EXPORTED_BY_SCRIPT"_s);
    default:
        PY_INTERNAL_ERROR();
    }
}

CUnicodeString NormalizeFtpAddress(const CUnicodeString& address)
{
    CUnicodeString normalized = address;
    if (normalized.startsWith(u"ftp:\\\\"_s, Qt::CaseInsensitive))
        normalized.remove(0, 6);
    if (!normalized.startsWith(u"ftp://"_s, Qt::CaseInsensitive))
        normalized.prepend(u"ftp://"_s);
    return normalized;
}

CUnicodeString GetServerRootFromUrl(const CUnicodeString& url)
{
    CUnicodeString prefix;
    for (const CUnicodeString& scheme : {u"http://"_s, u"https://"_s}) {
        if (url.size() > scheme.size() && url.startsWith(scheme, Qt::CaseInsensitive)) {
            prefix = scheme;
            break;
        }
    }
    if (prefix.isEmpty())
        return {};
    const CUnicodeString rest = url.mid(prefix.size());
    // The host ends at the first slash of either kind, or at the end of the text. A port stays
    // part of it.
    const CUnicodeString host = rest.left(IndexOfSeparator(rest));
    if (host.isEmpty())
        return {};
    return prefix + host;
}

CProjectPathParts SplitProjectPath(const CUnicodeString& projectPath)
{
    CProjectPathParts parts;
    const int length = int(projectPath.size());
    const int first = int(projectPath.indexOf(u';'));
    // The second ";" is looked for only when something follows the first. In "address;" both user
    // name and password therefore stay empty.
    const int second = first >= 0 && first != length - 1 ? int(projectPath.indexOf(u';', first + 1)) : -1;

    // Everything after the second ";" is the password, further semicolons included, since only the
    // first two divide the text.
    if (second >= 0 && second != length - 1)
        parts.Password = ScrambleServerPassword(projectPath.mid(second + 1), false);
    if (first >= 0 && first != length - 1)
        parts.UserName = second >= 0 ? projectPath.mid(first + 1, second - first - 1) : projectPath.mid(first + 1);
    parts.Address = first >= 0 ? projectPath.left(first) : projectPath;

    const CUnicodeString root = GetServerRootFromUrl(parts.Address);
    if (!root.isEmpty() && root.size() < parts.Address.size()) {
        CUnicodeString relative = parts.Address.mid(root.size() + 1);
        if (!relative.isEmpty() && IsSeparator(relative.back()))
            relative.chop(1);
        const int last = LastIndexOfSeparator(relative);
        if (last >= 0)
            relative.truncate(last);
        parts.RelativeProjectPath = relative;
    }
    return parts;
}
