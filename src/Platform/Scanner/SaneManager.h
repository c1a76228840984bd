#pragma once

#include "Platform/Scanner/Imbrel.h"
#include "Platform/Scanner/SaneSource.h"

#include <QMap>

#include <memory>

namespace Imbrel
{
class CSaneWorker;

class CServerSettings : public IServerSettings
{
public:
    void SetApplicationTitle(const CUnicodeString& title) override { m_title = title; }
    CUnicodeString GetApplicationTitle() const override { return m_title; }

private:
    CUnicodeString m_title;
};

// The manager over SANE ("Imbrl.Imbrel"). Its TWAIN-kind sources are the SANE devices, named by maker and
// model; in the order of the SANE device names, a further device of the same maker and model is told apart
// by its SANE device name ("Noname frontend-tester (test:1)"), and the first keeps the plain name that a
// batch type may already have stored.
// The source objects are kept, so that a source listed again is the same object with the same state.
class CSaneManager : public IImbrel
{
public:
    // pageHook: handed to every scan of the manager's sources.
    explicit CSaneManager(TPageHook pageHook = {}) : m_pageHook(std::move(pageHook)) {}

    void Initialize(const QList<int32_t>& kinds, IServerSettings* serverSettings, int32_t languageCode) override;
    QList<CPtr<IScanSource>> GetSources(int32_t kind) override;

private:
    const TPageHook m_pageHook;
    QList<int32_t> m_kinds;
    std::shared_ptr<CSaneWorker> m_worker;
    // By SANE device name.
    QMap<QByteArray, CPtr<CSaneSource>> m_sources;
};
} // namespace Imbrel
