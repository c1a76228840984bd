/*
 * Turns a batch into an XML tree and holds the rules for the names used in an export.
 * MakeBatchDescription creates the document and lets CDescriptionWriter fill it, going from the
 * batch over its documents to their pages; WriteBatchDescription builds the same tree and then
 * saves it. The writer reads the batch and the saving options without changing them, and the paths
 * it writes depend on those options. The functions after it work on name strings alone.
 */
#include "Export/BatchDescription.h"

#include "Export/ExportNames.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Options/ImageSavingOptions.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Services/Text/XmlSerialize.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"

using namespace Qt::StringLiterals;

namespace
{
// Appended by GetExportDocumentName and stripped by IsAutomaticPageName, so both must use the same
// text.
const CUnicodeString DocumentSuffix = u".doc"_s;

class CDescriptionWriter
{
public:
    CDescriptionWriter(const CUnicodeString& baseFolder, const CBatch& batch, const CImageSavingOptions& options)
        : m_baseFolder(baseFolder), m_options(options), m_extension(GetImageFormatExtension(options.Format)),
          m_names(batch, options)
    {
    }

    void WriteBatch(CXmlElement root, const CBatch& batch, const CUnicodeString& batchTypeName,
                    const CRegistrationParams& registrationValues) const
    {
        CUnicodeString name = batch.GetName();
        XmlSerializeString(root, false, name, u"Name"_s);
        if (!batchTypeName.isEmpty()) {
            CUnicodeString typeName = batchTypeName;
            XmlSerializeString(root, false, typeName, u"TypeName"_s);
        }
        WritePriority(root, batch.GetPriority());
        CUnicodeString station = CSetup<CUnicodeString>(SettingsSectionShell, SettingStationId, {}).Get();
        if (!station.isEmpty())
            XmlSerializeString(root, false, station, u"SourceID"_s);
        WriteRegistrationValues(root, registrationValues);
        WriteAttachments(root, batch);

        // A first pass finds out which lists are needed, so that the description gets no empty
        // Documents or Images element. Its conditions must stay the same as those of the second
        // loop, which would otherwise write into an element that was not created.
        bool hasDocuments = false;
        bool hasLoosePages = false;
        for (const CWorkspaceItem* item = batch.First(); item; item = item->Next()) {
            if (item->GetType() == ItemType::Page)
                hasLoosePages = true;
            else if (item->HasChildren())
                hasDocuments = true;
        }
        const CXmlElement documents =
            hasDocuments ? GetOrCreateChildElement(root, false, u"Documents"_s) : CXmlElement();
        const CXmlElement images = hasLoosePages ? GetOrCreateChildElement(root, false, u"Images"_s) : CXmlElement();

        // The index counts all top-level items, also documents without pages, which are not
        // written. With a loose page, an empty document and a filled document, the page gets 0 and
        // the filled document gets 2.
        int32_t index = 0;
        for (const CWorkspaceItem* item = batch.First(); item; item = item->Next(), ++index) {
            if (item->GetType() == ItemType::Page)
                WriteImage(images, static_cast<const CPage&>(*item), index, nullptr);
            else if (item->HasChildren())
                WriteDocument(documents, static_cast<const CDocument&>(*item), index);
        }
    }

private:
    static void WritePriority(CXmlElement element, int32_t priority)
    {
        // Normal priority is left out, so an element without Priority stands for Normal.
        if (priority != ItemPriority::Normal)
            SerializeEnumValue(element, false, priority, u"Priority"_s, PriorityNames);
    }

    static void WriteRegistrationValues(CXmlElement element, const CRegistrationParams& values)
    {
        if (values.IsEmpty())
            return;
        const CXmlElement list = GetOrCreateChildElement(element, false, u"RegistrationParams"_s);
        for (const CRegistrationParam& value : values) {
            const CXmlElement parameter = GetOrCreateChildElement(list, false, u"Parameter"_s);
            SetXmlAttribute(parameter, u"Name"_s, value.Name);
            SetXmlNodeText(parameter, value.Value);
        }
    }

    void WriteAttachments(CXmlElement element, const CWorkspaceItem& item) const
    {
        const CMap<CUnicodeString, int32_t>& ids = item.AttachmentIDs;
        if (ids.IsEmpty())
            return;
        const CXmlElement list = GetOrCreateChildElement(element, false, u"Attachments"_s);
        for (int32_t p = ids.GetFirstPosition(); p >= 0; p = ids.GetNextPosition(p)) {
            const CXmlElement attachment = GetOrCreateChildElement(list, false, u"Attachment"_s);
            SetXmlAttribute(attachment, u"Name"_s, ids.GetKeyAt(p));
            // Only the file name of the stored attachment is kept and set under the base folder,
            // so the description points into the export and not at the stored file.
            const CUnicodeString fileName = FileSystem::GetFileName(GetAttachmentFilePath(ids.GetValueAt(p)));
            SetXmlNodeText(attachment, FileSystem::MergePath(m_baseFolder, fileName));
        }
    }

    void WriteDocument(CXmlElement documents, const CDocument& document, int32_t index) const
    {
        const CXmlElement element = GetOrCreateChildElement(documents, false, u"Document"_s);
        XmlSerializeId(element, false, index, u"Index"_s);
        CUnicodeString name = document.GetName();
        XmlSerializeString(element, false, name, u"Name"_s);
        if (!document.GetBarcode().isEmpty()) {
            CUnicodeString barcode = document.GetBarcode();
            XmlSerializeString(element, false, barcode, u"Barcode"_s);
        }
        WritePriority(element, document.GetPriority());
        WriteRegistrationValues(element, document.RegistrationParameters);
        WriteAttachments(element, document);
        const CXmlElement images = GetOrCreateChildElement(element, false, u"Images"_s);
        // Page indexes start at 0 again in each document, unlike the top-level index, which runs
        // through the batch.
        int32_t pageIndex = 0;
        for (const CWorkspaceItem* page = document.First(); page; page = page->Next(), ++pageIndex)
            WriteImage(images, static_cast<const CPage&>(*page), pageIndex, &document);
    }

    void WriteImage(CXmlElement images, const CPage& page, int32_t index, const CDocument* document) const
    {
        const CXmlElement element = GetOrCreateChildElement(images, false, u"Image"_s);
        XmlSerializeId(element, false, index, u"Index"_s);
        // A loose page has no document and so does not count as multipage, whatever the saving
        // type.
        const bool multipage = document && m_options.DocumentSavingType == DocumentSaving::AsMultipageFile;
        if (multipage)
            XmlSerializeId(element, false, index, u"PageIndex"_s);

        const CPageSourceInfo& source = page.SourceInfo;
        // With -1 there is no page position in a source file, and SourceDetails is all that can be
        // written. Other values bring the file name and page index, and the path when there is
        // one.
        if (source.SourceFilePageIndex == -1) {
            if (!source.SourceDetails.isEmpty())
                SetXmlAttribute(element, u"SourceDetails"_s, source.SourceDetails);
        } else {
            if (!source.SourcePath.isEmpty())
                SetXmlAttribute(element, u"SourcePath"_s, source.SourcePath);
            SetXmlAttribute(element, u"SourceFile"_s, source.SourceFile);
            int32_t sourceIndex = source.SourceFilePageIndex;
            XmlSerializeId(element, false, sourceIndex, u"SourceFilePageIndex"_s);
        }

        // A loose page lies in the base folder under its name from m_names. Pages of a multipage
        // document all give the document's file and differ by PageIndex. Pages of other documents
        // lie in a folder named after the document, under their own names. For base folder out,
        // document D and page P, the last two cases give out/D and out/D/P, each with the
        // extension.
        CUnicodeString folder = m_baseFolder;
        CUnicodeString title = document ? page.GetName() : m_names.GetName(&page);
        if (multipage)
            title = m_names.GetName(document);
        else if (document)
            folder = FileSystem::MergePath(folder, m_names.GetName(document));
        SetXmlNodeText(element, FileSystem::MergePath(folder, title, m_extension));
        WriteAttachments(element, page);
    }

    CUnicodeString m_baseFolder;
    // Held by reference, so the options must outlive the writer; MakeBatchDescription uses the
    // writer within a single statement.
    const CImageSavingOptions& m_options;
    CUnicodeString m_extension;
    CExportItemNames m_names;
};
} // namespace

CXmlDocumentPtr MakeBatchDescription(const CUnicodeString& baseFolder, const CBatch& batch,
                                     const CUnicodeString& batchTypeName, const CRegistrationParams& registrationValues,
                                     const CImageSavingOptions& options)
{
    const CXmlDocumentPtr document = CreateXmlDocument();
    CDescriptionWriter(baseFolder, batch, options)
        .WriteBatch(GetDocumentElement(document, false, u"Batch"_s), batch, batchTypeName, registrationValues);
    return document;
}

void WriteBatchDescription(const CUnicodeString& path, const CUnicodeString& baseFolder, const CBatch& batch,
                           const CUnicodeString& batchTypeName, const CRegistrationParams& registrationValues,
                           const CImageSavingOptions& options)
{
    // The tree is complete before saving starts, so a failure while it is built leaves the file at
    // path untouched.
    SaveXmlDocument(MakeBatchDescription(baseFolder, batch, batchTypeName, registrationValues, options), path);
}

void CheckExportName(const CUnicodeString& name)
{
    // A separator would lead into another folder, the dot names stand for existing folders, and a
    // null character ends a name early in C interfaces. Both separators are refused whatever the
    // platform.
    if (name.isEmpty() || name == u"."_s || name == u".."_s || name.contains(u'/') || name.contains(u'\\') ||
        name.contains(QChar(0)))
        GenerateCheck(u"ERR_PY_EXPORT_NAME_INVALID"_s, name);
}

CUnicodeString GetExportDocumentName(const CUnicodeString& name)
{
    // A name that already ends in .doc gets another one, since IsAutomaticPageName looks past such
    // endings. If the pattern gives "Page 7", that name becomes "Page 7.doc" and "Page 7.doc"
    // becomes "Page 7.doc.doc", so the two stay apart.
    return IsAutomaticPageName(name) ? name + DocumentSuffix : name;
}

bool IsAutomaticPageName(CUnicodeString name)
{
    // The sample number shows where the number stands in the pattern: "Page 3581" gives the prefix
    // "Page " and an empty suffix. If the pattern does not contain it, no name counts as
    // automatic.
    const CUnicodeString sample = u"3581"_s;
    const CUnicodeString pattern = Messages::Format(u"MSG_PY_PAGE_NAME"_s, {sample});
    const qsizetype at = pattern.indexOf(sample);
    if (at < 0)
        return false;
    const CUnicodeString prefix = pattern.left(at);
    const CUnicodeString suffix = pattern.mid(at + sample.size());

    if (!prefix.isEmpty()) {
        // A name no longer than the prefix is refused too, as nothing would be left for the
        // number.
        if (name.size() <= prefix.size() || !name.startsWith(prefix, Qt::CaseInsensitive))
            return false;
        name.remove(0, prefix.size());
    }
    // Strips repeated endings, from 7.doc.doc to 7.doc to 7. The size test keeps a bare .doc from
    // becoming empty.
    while (name.size() > DocumentSuffix.size() && name.endsWith(DocumentSuffix, Qt::CaseInsensitive))
        name.chop(DocumentSuffix.size());
    if (!suffix.isEmpty()) {
        if (name.size() <= suffix.size() || !name.endsWith(suffix, Qt::CaseInsensitive))
            return false;
        name.chop(suffix.size());
    }
    if (name.isEmpty())
        return false;
    // The digits are checked one by one and not converted, so a long number cannot overflow: 007
    // counts, 000 does not. Digits of other scripts are refused.
    bool positive = false;
    for (const QChar c : name) {
        if (c < u'0' || c > u'9')
            return false;
        positive = positive || c != u'0';
    }
    return positive;
}
