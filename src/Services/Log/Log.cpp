#include "Services/Log/Log.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Services/Log/LogQueue.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Server/ILogServerSession.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Text/ValueText.h"

#include <QMutex>
#include <QThread>

#include <chrono>

namespace
{
constexpr int kOpenAttempts = 11;
constexpr unsigned long kOpenPauseMs = 100;
constexpr auto kDeliveryPause = std::chrono::minutes(6);

TLogClock logClock = nullptr;
// When the last delivery failed; the zero time when it did not, or the pause has passed.
CTime lastDeliveryFailure;

CTime Now()
{
    return logClock ? logClock() : CTime::GetCurrentTime();
}

QByteArray Utf16LittleEndian(const CUnicodeString& text)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        bytes[2 * i] = char(unit & 0xFF);
        bytes[2 * i + 1] = char(unit >> 8);
    }
    return bytes;
}

// Opens the log denying other writers, trying again for about a second while another writer holds it.
void OpenLogFile(CFile& file, const CUnicodeString& path)
{
    const unsigned flags = CFile::OpenWrite | CFile::OpenCreate | CFile::OpenNoTruncate | CFile::ShareDenyWrite;
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        try {
            file.Open(path, flags);
            return;
        } catch (const CFileException&) {
            QThread::msleep(kOpenPauseMs);
        }
    }
    file.Open(path, flags);
}

void WriteLogLine(const CUnicodeString& text, const CTime& now)
{
    FileSystem::CreateFolder(GetLogFolderPath());
    CFile file;
    OpenLogFile(file, GetLogFolderFilePath(LogFileName));
    // The mark goes at the start of an empty file, decided under the lock so two writers cannot both add it.
    QByteArray bytes;
    if (file.SeekToEnd() == 0)
        bytes = QByteArray("\xFF\xFE", 2);
    bytes += Utf16LittleEndian(now.Format(QStringLiteral("%Y.%m.%d %H:%M:%S")) + u' ' + text + QStringLiteral("\r\n"));
    file.Write(bytes.constData(), bytes.size());
    file.Close();
}

// The numbers after the last three "|" of the details, from the end; a field that is not a number gives 0.
void ParseDetailNumbers(CUnicodeString details, CLogRecord& record)
{
    for (int32_t* number : {&record.number3, &record.number2, &record.number1}) {
        const qsizetype bar = details.lastIndexOf(u'|');
        if (bar < 0)
            return;
        *number = ValueText::ToInt(details.mid(bar + 1)).value_or(0);
        details.truncate(bar);
    }
}

// Whether delivery waits because the last attempt failed less than six minutes ago.
bool DeliveryPaused(const CTime& now)
{
    if (lastDeliveryFailure.IsZero())
        return false;
    const auto elapsed = now - lastDeliveryFailure;
    // A clock set back makes the failure lie in the future: the pause is over then as well.
    if (elapsed >= CTime::TDuration::zero() && elapsed < kDeliveryPause)
        return true;
    lastDeliveryFailure = CTime();
    return false;
}

void Deliver(CArray<CLogRecord>& queue, const CUnicodeString& server, bool quiet)
{
    int32_t delivered = 0;
    try {
        const std::shared_ptr<ILogServerSession> session = GetLogServerSession();
        PY_ASSERT(session);
        for (; delivered < queue.GetSize(); ++delivered) {
            const CLogRecord& record = queue[delivered];
            session->WriteToLog(record.text, record.error, record.time, record.number1, record.number2, record.number3);
        }
    } catch (const CException& e) {
        if (!quiet)
            Warning(Messages::Format(QStringLiteral("MSG_PY_WRITE_LOG_FAILURE"), {server}) + u'\n' + e.GetMessage());
        lastDeliveryFailure = Now();
    }
    queue.DeleteAt(0, delivered);
}

QMutex providerMutex;
TLogServerSessionProvider sessionProvider;
} // namespace

void SetLogServerSessionProvider(TLogServerSessionProvider provider)
{
    QMutexLocker lock(&providerMutex);
    sessionProvider = std::move(provider);
}

std::shared_ptr<ILogServerSession> GetLogServerSession()
{
    TLogServerSessionProvider provider;
    {
        QMutexLocker lock(&providerMutex);
        provider = sessionProvider;
    }
    return provider ? provider() : nullptr;
}

CUnicodeString GetLogFolderFilePath(const CUnicodeString& fileName)
{
    return FileSystem::MergePath(GetLogFolderPath(), fileName);
}

void SetLogClock(TLogClock clock)
{
    logClock = clock;
}

void WriteLogRecord(CUnicodeString text, CUnicodeString details, bool quiet, bool error)
{
    try {
        const CTime now = Now();
        try {
            WriteLogLine(text, now);
        } catch (const CException& e) {
            if (!quiet)
                Warning(e);
        }

        const CUnicodeString server =
            GetServerRootFromUrl(CSetup<CUnicodeString>(SettingsSectionShell, SettingLogServer, {}).Get());
        if (server.isEmpty())
            return;

        CLogRecord record;
        record.text = text;
        record.error = error;
        record.time = now.GetFileTime();
        ParseDetailNumbers(details, record);

        if (DeliveryPaused(now)) {
            AppendToLogQueue(record);
            return;
        }
        CArray<CLogRecord> queue;
        LoadLogQueue(queue);
        queue.Add(record);
        Deliver(queue, server, quiet);
        SaveLogQueue(queue);
    } catch (const CException& e) {
        // Reading the settings failed; the log never stops the operation that logs.
        if (!quiet)
            Warning(e);
    } catch (const std::exception&) {
    }
}
