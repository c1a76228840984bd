#pragma once

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scanner/SaneDevice.h"
#include "Platform/Scanner/SaneWorker.h"
#include "Platform/Scanner/ScannerClasses.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <poll.h>
#include <sane/sane.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <span>

// The SANE test backend as the scanning tests drive it.
namespace SaneTestDevice
{
using namespace Imbrel;

inline const QString DeviceName = QStringLiteral("Noname frontend-tester");

// The page hook of the tests' scans: the scanner classes are registered with a hook that runs whatever
// hook a test set last (none at first; an empty one clears it).
inline std::mutex pageHookMutex;
inline TPageHook pageHook;

inline void SetPageHook(TPageHook hook)
{
    const std::lock_guard lock(pageHookMutex);
    pageHook = std::move(hook);
}

inline void RegisterScannerClassesWithPageHook()
{
    RegisterScannerClasses([](CSaneDevice& device, int32_t page, TPageStage stage) {
        TPageHook hook;
        {
            const std::lock_guard lock(pageHookMutex);
            hook = pageHook;
        }
        if (hook)
            hook(device, page, stage);
    });
}

// SANE reads the tree's configuration, which enables the test backend only.
inline void UseTreeSaneConfiguration()
{
    qputenv("SANE_CONFIG_DIR", PELLARY_FIXTURES_DIR "/sane");
}

// The message identifier of the check error the action raises (the text of any other error); empty when
// it raises none.
inline QString MessageIdOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const CCheckException& error) {
        return error.MessageId();
    } catch (const CException& error) {
        return error.GetMessage();
    }
    return {};
}

// Runs the event loop until the condition holds; the guard only keeps a broken scan from hanging the
// tests. Objects whose deletion was deferred go before it returns.
inline void WaitUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(std::chrono::milliseconds(5));
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(std::chrono::minutes(1));
    if (!done())
        loop.exec();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The SANE worker's answer deadline while the object lives.
class AnswerDeadline
{
public:
    explicit AnswerDeadline(std::chrono::milliseconds deadline) : m_previous(CSaneWorker::AnswerDeadline())
    {
        CSaneWorker::SetAnswerDeadline(deadline);
    }
    ~AnswerDeadline() { CSaneWorker::SetAnswerDeadline(m_previous); }
    AnswerDeadline(const AnswerDeadline&) = delete;
    AnswerDeadline& operator=(const AnswerDeadline&) = delete;

private:
    const std::chrono::milliseconds m_previous;
};

// A device that does not answer until Answer is called (or the gate goes): Hold stops the worker at a stage
// of a page of a scan, HoldWorker in a call of its own.
class DeviceGate
{
public:
    DeviceGate() : m_answered(m_answer.get_future().share()) {}
    ~DeviceGate()
    {
        Answer();
        SetPageHook({});
    }
    DeviceGate(const DeviceGate&) = delete;
    DeviceGate& operator=(const DeviceGate&) = delete;

    void Hold(int32_t heldPage, TPageStage heldStage)
    {
        SetPageHook([answered = m_answered, heldPage, heldStage](CSaneDevice&, int32_t page, TPageStage stage) {
            if (page == heldPage && stage == heldStage)
                answered.wait_for(std::chrono::minutes(2));
        });
    }

    void HoldWorker(CSaneWorker& worker)
    {
        worker.Post([answered = m_answered] {
            CSaneWorker::AsCall([&answered] { answered.wait_for(std::chrono::minutes(2)); });
        });
    }

    void Answer()
    {
        std::call_once(m_once, [this] { m_answer.set_value(); });
    }

private:
    std::promise<void> m_answer;
    std::shared_future<void> m_answered;
    std::once_flag m_once;
};

// Sets an option of the test device by name: a text, or "true" or "false" for a switch.
inline void SetDeviceOption(SANE_Handle handle, const char* name, const QByteArray& value)
{
    SANE_Int count = 0;
    sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr);
    for (SANE_Int index = 1; index < count; ++index) {
        const SANE_Option_Descriptor* option = sane_get_option_descriptor(handle, index);
        if (!option || !option->name || qstrcmp(option->name, name) != 0)
            continue;
        SANE_Status status = SANE_STATUS_INVAL;
        if (option->type == SANE_TYPE_BOOL) {
            SANE_Bool on = value == "true";
            status = sane_control_option(handle, index, SANE_ACTION_SET_VALUE, &on, nullptr);
        } else {
            QByteArray text = value;
            text.resize(option->size, '\0');
            status = sane_control_option(handle, index, SANE_ACTION_SET_VALUE, text.data(), nullptr);
        }
        EXPECT_EQ(status, SANE_STATUS_GOOD) << name;
        return;
    }
    ADD_FAILURE() << "the device has no option " << name;
}

// The test device fails with the status when the page is read. The failure waits until the page's first
// data is there: the device's reader thread is then past its start, and stopping it cannot catch it
// inside the memory allocator.
inline void FailWhenPageIsRead(int32_t failingPage, const char* status)
{
    SetPageHook([failingPage, status](CSaneDevice& device, int32_t page, TPageStage stage) {
        if (page != failingPage)
            return;
        if (stage == TPageStage::Starting) {
            SetDeviceOption(device.Handle(), "select-fd", "true");
            SetDeviceOption(device.Handle(), "read-return-value", status);
            return;
        }
        SANE_Int fd = -1;
        ASSERT_EQ(sane_get_select_fd(device.Handle(), &fd), SANE_STATUS_GOOD);
        pollfd data{fd, POLLIN, 0};
        EXPECT_EQ(poll(&data, 1, 60000), 1);
    });
}

// Device failures the test backend can raise at a page of the feeder, with the page it fails at and the
// message that names them. The jam and the open cover come first: they stop a batch in the middle.
struct CDeviceErrorCase
{
    const char* Status;
    int32_t FailingPage;
    const char* MessageId;
};
inline constexpr CDeviceErrorCase DeviceErrorCases[] = {
    {"SANE_STATUS_JAMMED", 3, "ERR_SCANNER_JAMMED"},           {"SANE_STATUS_COVER_OPEN", 2, "ERR_SCANNER_COVER_OPEN"},
    {"SANE_STATUS_IO_ERROR", 1, "ERR_SCANNER_FAILURE"},        {"SANE_STATUS_NO_DOCS", 0, "ERR_SCANNER_NO_DOCUMENTS"},
    {"SANE_STATUS_DEVICE_BUSY", 0, "ERR_SCANNER_DEVICE_BUSY"},
};
// The first two: the failures in the middle of a batch.
inline constexpr std::span<const CDeviceErrorCase> MidBatchDeviceErrorCases{DeviceErrorCases, 2};

// The test backend loses its picture buffer when its reader thread is stopped in the middle of a page, as
// when a scan cancels a page after a device error or at the stop read limit. SANE unloads the backend when it
// ends; kept loaded, the leak checker can still tell the backend by its library (see the
// __lsan_default_suppressions of the test programs).
inline void KeepTestBackendLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) -> int {
            if (!info->dlpi_name || !std::strstr(info->dlpi_name, "libsane-test"))
                return 0;
            dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD);
            return 1;
        },
        nullptr);
}
} // namespace SaneTestDevice
