#pragma once

#include "Platform/Objects/EnumItem.h"
#include "Services/Options/ImageSavingOptions.h"
#include "Services/Options/RegistrationParam.h"

// Export destinations; the files name them "Folder", "FTP", "QV", "HV" and "Script".
namespace ExportDestination
{
enum : int32_t
{
    Folder = 0,
    FTP = 1,
    QV = 2,
    HV = 3,
    Script = 4
};
}
namespace FtpLoginType
{
enum : int32_t
{
    Anonymous = 0,
    Authorized = 1
};
}
namespace ScriptLanguage
{
enum : int32_t
{
    JavaScript = 0,
    VBScript = 1
};
}
// Priorities of batches and documents, "Lowest" to "Highest"; Normal is the default and is not written.
namespace ItemPriority
{
enum : int32_t
{
    Lowest = 0,
    Low = 1,
    Normal = 2,
    High = 3,
    Highest = 4
};
}

extern const CEnumItem ExportTypeNames[];
extern const CEnumItem PriorityNames[];
extern const CEnumItem ScriptLanguageNames[];
// The name of a script language for the script host: "JavaScript" for 0, "VBScript" for any other value.
CUnicodeString GetScriptLanguageName(int32_t language);

class CFolderExportOptions
{
public:
    CImageSavingOptions ImageSavingOptions;
    // The folder in which the batch folder is made.
    CUnicodeString Path;
    // Only Name and Value are used: the values written into the batch description.
    CRegistrationParams RegistrationValues;
    CUnicodeString BatchTypeName;
    bool ShowBeforeExport = true;
};

class CFTPExportOptions
{
public:
    CImageSavingOptions ImageSavingOptions;
    // The FTP address with the start folder.
    CUnicodeString URL;
    int32_t LoginType = FtpLoginType::Anonymous;
    CUnicodeString Login;
    // In clear here; the files hold it scrambled.
    CUnicodeString Password;
    CRegistrationParams RegistrationValues;
    CUnicodeString BatchTypeName;
    bool ShowBeforeExport = true;
};

// The data-capture server.
class CQVExportOptions
{
public:
    CQVExportOptions() { ImageSavingOptions.Color = ImageColor::Color; }

    CImageSavingOptions ImageSavingOptions;
    // The project on the server: address, then optionally ";" user name and ";" scrambled password.
    CUnicodeString LocalProjectPath;
    // The server batch type of new server batches; 0: none chosen.
    int32_t BatchTypeID = 0;
    // The options carry their own registration values instead of the batch's.
    bool SpecifyRegistrationParameters = false;
    CRegistrationParams RegistrationValues;
    CUnicodeString BatchName;
    CUnicodeString BatchDescription;
    bool ShowBeforeExport = true;
};

// The Halvern server.
class CHVExportOptions
{
public:
    CUnicodeString ServerLocation;
    CUnicodeString Workflow;
    bool ShowBeforeExport = true;
};

class CScriptExportOptions
{
public:
    CUnicodeString Script;
    int32_t Language = ScriptLanguage::JavaScript;
    // The global module of the export script space.
    CUnicodeString ModuleScript;
    int32_t ModuleLanguage = ScriptLanguage::JavaScript;
    CRegistrationParams RegistrationValues;
    CUnicodeString BatchTypeName;
    CUnicodeString BatchTypeUID;
    bool ShowBeforeExport = true;
};

// Where and how a batch is exported: one record per destination. Which one is in force is kept beside
// it (the batch type's export type, the task's type); all five are stored, so switching loses nothing.
class CExportOptions
{
public:
    CFolderExportOptions ToFolder;
    CFTPExportOptions ToFTP;
    CQVExportOptions ToQantivo;
    CHVExportOptions ToHalvern;
    CScriptExportOptions ByScript;

    // The child element "ExportOptions" of the node with all five records; reading an absent element, or
    // a record element that is absent inside it, changes nothing.
    void Serialize(CXmlNode node, bool reading);
    // Only the record of one destination, as a child element of the node; a type outside the five
    // destinations is an internal error.
    void SerializeDestination(CXmlNode node, bool reading, int32_t type);
    static void CopyTo(const CExportOptions& source, CExportOptions& destination);

    // The registration values of the folder, FTP, data-capture-server or script record; the Halvern
    // server has none (internal error).
    CRegistrationParams& GetRegistrationValues(int32_t type);
};

// The caption of a destination in logs and dialogs: the result path up to its first "|" when there is
// one; else, with options, a text made from the destination's address.
CUnicodeString GetExportDestinationCaption(const CUnicodeString& resultPath, const CExportOptions* options,
                                           int32_t type);

// An FTP address as the options keep it: a leading "ftp:\\" is dropped and "ftp://" is put in front of an
// address that does not begin with it (letter case aside).
CUnicodeString NormalizeFtpAddress(const CUnicodeString& address);

// The scheme and host of an HTTP or HTTPS address ("https://host"), the scheme in lower case; empty for
// any other address or one without a host. Never raises.
CUnicodeString GetServerRootFromUrl(const CUnicodeString& url);

// The parts of a data-capture-server project path "address;user;scrambled password".
struct CProjectPathParts
{
    CUnicodeString Address;
    // The folders below the server root without the last one (empty for a local project path).
    CUnicodeString RelativeProjectPath;
    CUnicodeString UserName;
    // In clear.
    CUnicodeString Password;
};
CProjectPathParts SplitProjectPath(const CUnicodeString& projectPath);
