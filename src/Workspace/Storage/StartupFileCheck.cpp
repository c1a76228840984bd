/*
 * Compares the page files on disk with the identifiers and pages of the workspace on a thread of
 * its own. Run lists each folder once, notes which identifiers have a file, and derives the unused
 * files, superseded images and missing pages from that. The result reaches the m_done callback
 * through HandOver, either by a queued call to the thread that made the object or earlier through
 * Finish. m_result belongs to the worker until HandOver has joined it.
 */
#include "Workspace/Storage/StartupFileCheck.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/ThreadHandover.h"
#include "Services/Text/ValueText.h"

#include <QMetaObject>

using namespace Qt::StringLiterals;

namespace
{
std::function<void()> g_afterListing;
} // namespace

CStartupFileCheck::CStartupFileCheck(CInput input, std::function<void(const CInput&, const CResult&)> done)
    : m_input(std::move(input)), m_afterListing(g_afterListing), m_done(std::move(done)),
      m_receiver(std::make_unique<QObject>())
{
    // Started in the body, when all members are initialized, since Run uses them at once.
    m_thread = std::thread([this] { Run(); });
}

CStartupFileCheck::~CStartupFileCheck()
{
    // The worker must end before the members it uses are destroyed. A queued call still waiting is
    // dropped together with m_receiver, so m_done is not called afterwards.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void CStartupFileCheck::Finish()
{
    HandOver();
}

void CStartupFileCheck::HandOver()
{
    if (m_handedOver)
        return;
    // Set before the callback, so that whichever of Finish and the queued call comes second does
    // nothing. Finish does not set m_stop and therefore waits for the complete check.
    m_handedOver = true;
    if (m_thread.joinable())
        m_thread.join();
    m_done(m_input, m_result);
}

void CStartupFileCheck::SetAfterListing(std::function<void()> hold)
{
    g_afterListing = std::move(hold);
}

bool CStartupFileCheck::NamesFile(int32_t space, int32_t id) const
{
    for (const CFolder& folder : m_input.Folders) {
        if (folder.Space != space)
            continue;
        const CUnicodeString path = FileSystem::MergePath(folder.Path, QString::number(id), folder.Extension);
        if (FileSystem::Exists(path) && !FileSystem::IsFolder(path))
            return true;
    }
    return false;
}

std::optional<int32_t> CStartupFileCheck::IdentifierOfFile(const CUnicodeString& name)
{
    return ValueText::ToInt(FileSystem::GetFileTitle(name));
}

QStringList CStartupFileCheck::ListFiles(const CFolder& folder)
{
    if (!FileSystem::IsFolder(folder.Path))
        return {};
    try {
        return FileSystem::ListFiles(folder.Path, u"*."_s + folder.Extension);
    } catch (const CException&) {
        return {};
    }
}

void CStartupFileCheck::Run()
{
    try {
        try {
            m_result.DamagedFilesFound =
                !FileSystem::ListFiles(m_input.DataFolder, m_input.DamagedWorkspaceMask).isEmpty() ||
                FileSystem::Exists(m_input.DamagedBatchTypes);
        } catch (const CException&) {
            // A data folder that cannot be listed counts as having damaged files.
            m_result.DamagedFilesFound = true;
        }
        // Which identifiers have a file of exactly the name the workspace gives it, folder by folder.
        std::vector<std::vector<bool>> present(m_input.Folders.size());
        for (size_t f = 0; f < m_input.Folders.size() && !m_stop; ++f) {
            const CFolder& folder = m_input.Folders[f];
            const CIdentifierSpace& space = m_input.Spaces[size_t(folder.Space)];
            std::vector<bool>& here = present[f];
            here.assign(CIdentifierSpace::MaxId + 1, false);
            for (const CUnicodeString& name : ListFiles(folder)) {
                if (m_stop)
                    break;
                const std::optional<int32_t> id = IdentifierOfFile(name);
                const bool inRange = id && *id >= 0 && *id <= CIdentifierSpace::MaxId;
                // Only the exact name counts as present: if 007 reads as 7, that file does not
                // stand for identifier 7, yet it is not listed as unused while 7 is in use.
                if (inRange && QString::number(*id) + u'.' + folder.Extension == name)
                    here[size_t(*id)] = true;
                if (space.IsEmpty() || !id || !space.IsUsed(*id))
                    m_result.Unused.push_back({int32_t(f), name});
            }
        }
        if (m_afterListing && !m_stop)
            m_afterListing();
        // A negative folder index stands for a folder that is not there and has no files.
        const auto has = [&present](int32_t folder, int32_t id) {
            return folder >= 0 && id >= 0 && id <= CIdentifierSpace::MaxId && present[size_t(folder)][size_t(id)];
        };
        // The processed image supersedes the plain page image.
        for (size_t f = 0; f < m_input.Folders.size() && !m_stop; ++f) {
            if (!m_input.Folders[f].PlainImages)
                continue;
            for (int32_t id = 0; id <= CIdentifierSpace::MaxId; ++id) {
                // Only identifiers in use are taken here; the file of a free one is already in
                // Unused and would otherwise be listed twice.
                if (has(int32_t(f), id) && has(m_input.ProcessedFolder, id) &&
                    m_input.Spaces[size_t(m_input.Folders[f].Space)].IsUsed(id))
                    m_result.Superseded.push_back(
                        {int32_t(f), QString::number(id) + u'.' + m_input.Folders[f].Extension});
            }
        }
        for (const CPageFiles& page : m_input.Pages) {
            if (m_stop)
                break;
            // One file is enough. A page with Id 7 and RawId 3 is missing only if processed file
            // 7, raw file 3 and image file 7 are all absent.
            if (!has(m_input.ProcessedFolder, page.Id) && !(page.RawId != -1 && has(m_input.RawFolder, page.RawId)) &&
                !has(m_input.ImageFolder, page.Id))
                m_result.MissingPages.push_back(page);
        }
    } catch (...) {
        // Out of memory: nothing is reported, and nothing is kept aside.
        m_result = {};
        m_result.DamagedFilesFound = true;
    }
    // The call is queued because HandOver joins this thread, which cannot join itself.
    if (!m_stop)
        QMetaObject::invokeMethod(m_receiver.get(), HandedOver([this] { HandOver(); }), Qt::QueuedConnection);
}
