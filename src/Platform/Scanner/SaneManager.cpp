/*
 * Lists the SANE devices as scan sources and keeps the source objects from one listing to the
 * next. The worker enumerates the devices; the calling thread then sorts them, settles their names
 * and pairs them with the sources made earlier.
 */
#include "Platform/Scanner/SaneManager.h"

#include "Platform/Scanner/SaneSource.h"
#include "Platform/Scanner/SaneWorker.h"

#include <QHash>

#include <sane/sane.h>

#include <algorithm>
#include <vector>

namespace Imbrel
{
namespace
{
struct CDeviceEntry
{
    QByteArray SaneName;
    CUnicodeString Label;
};
} // namespace

// The language is the one SANE takes from the environment; there is nothing to tell it.
void CSaneManager::Initialize(const QList<int32_t>& kinds, IServerSettings*, int32_t)
{
    m_kinds = kinds;
    if (m_kinds.contains(SK_Twain) && !m_worker)
        m_worker = CSaneWorker::Acquire();
}

QList<CPtr<IScanSource>> CSaneManager::GetSources(int32_t kind)
{
    if (kind != SK_Twain || !m_kinds.contains(kind))
        return {};
    // Initialize stores the kinds before it acquires the worker, so after a failed start there a
    // listing tries again here.
    if (!m_worker)
        m_worker = CSaneWorker::Acquire();

    std::vector<CDeviceEntry> devices = m_worker->Call([] {
        // SANE owns this list and may free it at the next enumeration, so the entries copy the
        // strings.
        const SANE_Device** list = nullptr;
        const SANE_Status status = sane_get_devices(&list, SANE_FALSE);
        if (status != SANE_STATUS_GOOD)
            GenerateCheck(QStringLiteral("ERR_SCANNER_SERVICE"), AnsiToUnicode(sane_strstatus(status)));
        std::vector<CDeviceEntry> entries;
        for (; list && *list; ++list) {
            const SANE_Device& device = **list;
            CUnicodeString label =
                (AnsiToUnicode(device.vendor) + QLatin1Char(' ') + AnsiToUnicode(device.model)).simplified();
            if (label.isEmpty())
                label = AnsiToUnicode(device.name);
            entries.push_back({QByteArray(device.name), label});
        }
        return entries;
    });
    // Without a fixed order the plain name could pass between devices of one label from listing to
    // listing.
    std::sort(devices.begin(), devices.end(),
              [](const CDeviceEntry& a, const CDeviceEntry& b) { return a.SaneName < b.SaneName; });

    QMap<QByteArray, CPtr<CSaneSource>> sources;
    QList<CPtr<IScanSource>> result;
    QHash<CUnicodeString, int> seen;
    for (const CDeviceEntry& device : devices) {
        const int count = ++seen[device.Label];
        const CUnicodeString name =
            count == 1 ? device.Label : device.Label + QStringLiteral(" (%1)").arg(AnsiToUnicode(device.SaneName));
        CPtr<CSaneSource> source = m_sources.value(device.SaneName);
        // If test:0 is gone, its twin test:1 now counts 1 and takes the plain name; a source keeps
        // the name it was made with, so a new one replaces it.
        if (!source || source->GetName() != name)
            source = MakeObject<CSaneSource>(m_worker, device.SaneName, name, m_pageHook);
        sources.insert(device.SaneName, source);
        result.append(source);
    }
    m_sources = sources;
    return result;
}
} // namespace Imbrel
