/*
 * Answers the scan-source dialog's questions from the list of sources and the batch type's
 * options, without changing either. Rows are positions in the list passed in, so a result is good
 * only for that same list.
 */
#include "ScanSupport/ScanSourceChoice.h"

#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypes/ScanSourceOptions.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

// Every real source here is a SANE device offered under the TWAIN kind, so the kind tells the operator
// nothing; the virtual scanner says what it does.
CUnicodeString GetScanSourceTypeSuffix(int32_t sourceType)
{
    if (sourceType == ScanSourceType::VirtualScan)
        return u" ("_s + Messages::Text(u"MSG_PY_IMPORT_FROM_FOLDER"_s) + u")"_s;
    return {};
}

int32_t PreselectScanSource(const CArray<CScanSourceEntry>& sources, const CScanSourceOptions& options,
                            const CUnicodeString& requestedSource)
{
    int32_t selected = 0;
    for (int32_t row = 0; row < sources.GetSize(); ++row) {
        const CScanSourceEntry& entry = sources[row];
        const bool real = entry.Type != ScanSourceType::VirtualScan;
        bool match = false;
        // For the virtual scanner only the type is compared, because its SourceName holds a
        // folder, not a device name. The loop runs on after a match, so the last one wins; an
        // empty list also gives 0.
        if (requestedSource.isEmpty())
            match = entry.Type == options.SourceType && (!real || entry.Name == options.SourceName);
        else
            match = real && entry.Name == requestedSource;
        if (match)
            selected = row;
    }
    return selected;
}

CIntTextCheck CheckFolderPath(const CUnicodeString& text)
{
    CIntTextCheck check;
    const QString path = text.trimmed();
    if (path.isEmpty()) {
        check.MessageId = u"MSG_PY_DIRECTORY_NAME_EMPTY"_s;
    } else if (path.contains(QChar(0)) || path.contains(u'\n')) {
        check.MessageId = u"MSG_PY_DIRECTORY_NAME_INVALID"_s;
    } else if (QDir::isRelativePath(path)) {
        // Tested before existence, since a relative name would be looked up from the current
        // directory.
        check.MessageId = u"MSG_PY_DIRECTORY_NAME_CANT_BE_RELATIVE"_s;
    } else if (!QFileInfo(path).isDir()) {
        check.MessageId = u"MSG_PY_DIRECTORY_NAME_DOESNOT_EXISTS"_s;
        check.Params = {path};
    }
    return check;
}

int32_t FindNamedScanSource(const CArray<CScanSourceEntry>& sources, const CUnicodeString& name)
{
    int32_t found = -1;
    for (int32_t i = 0; i < sources.GetSize(); ++i) {
        const CScanSourceEntry& entry = sources[i];
        // The strict comparison keeps the first row among equals of the highest type. An entry
        // without a device name is matched by its name alone.
        if (entry.Type != ScanSourceType::VirtualScan &&
            (entry.Name == name || (!entry.DeviceName.isEmpty() && entry.DeviceName == name)) &&
            (found < 0 || entry.Type > sources[found].Type))
            found = i;
    }
    return found;
}
