#pragma once

#include "Support/DesktopInput.h"
#include "Support/VirtualDesktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <source_location>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

// The operator at the desktop: the steps run on a thread of their own beside the window's thread, as a person
// works beside the program, and give their input through the display. They learn what the window shows only
// through OnWindow, which runs on the window's thread (served there by the event loop, a script's polls
// included), and they wait for what they expect with WaitUntil, never for a fixed time. A wait that does not
// see what it waits for within the desktop's step bound, or sees the window manager gone, fails the steps:
// they end there and WaitDone says where. Steps that have not ended when the window's thread stops waiting
// for them (WaitDone's bound, or the operator going away with the failing test) are ended at their next look
// at the window, and what they asked of it is dropped.
class CDesktopOperator
{
public:
    // Made on the window's thread.
    explicit CDesktopOperator(const QObject* window) : m_calls(std::make_unique<QObject>())
    {
        Q_ASSERT(window->thread() == m_calls->thread());
    }
    ~CDesktopOperator() { End(); }

    // The bound of all the steps together: it only keeps a broken program from hanging the test.
    static constexpr std::chrono::minutes kBound{3};

    void Start(std::function<void(CDesktopOperator&)> steps)
    {
        m_thread = std::thread([this, steps = std::move(steps)] {
            CDesktopInput input;
            m_input = &input;
            m_connected = input.IsConnected();
            try {
                if (m_connected)
                    steps(*this);
            } catch (const CEnded&) {
                m_connected = false;
            } catch (const CFailed&) {
            }
            m_input = nullptr;
            m_done = true;
        });
    }

    // On the window's thread: serves its events until the steps have ended; false when a wait of theirs
    // failed, they did not end in time (they are ended) or could not reach the display. Failure() says why.
    bool WaitDone()
    {
        const QDeadlineTimer bound(kBound);
        while (!m_done && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const bool done = m_done;
        End();
        if (!done && m_failure.empty())
            m_failure = "the steps did not end";
        if (!m_connected && m_failure.empty())
            m_failure = "the display could not be reached";
        return done && m_connected && m_failure.empty();
    }

    // After WaitDone: why the steps failed; empty when they did not.
    const std::string& Failure() const { return m_failure; }

    CDesktopInput& Input() { return *m_input; }

    // Runs the function on the window's thread and hands its result back.
    template <class Function>
    auto OnWindow(Function function) -> std::invoke_result_t<Function>
    {
        using Result = std::invoke_result_t<Function>;
        std::promise<Result> result;
        std::future<Result> future = result.get_future();
        QMetaObject::invokeMethod(
            m_calls.get(),
            [&] {
                if constexpr (std::is_void_v<Result>) {
                    function();
                    result.set_value();
                } else {
                    result.set_value(function());
                }
            },
            Qt::QueuedConnection);
        // Every event loop serves the call at once; one that does not for this long hangs.
        const auto bound = std::chrono::steady_clock::now() + 4 * CVirtualDesktop::StepBound();
        while (future.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            ThrowIfEnded();
            // The window's thread neither serves the call nor has ended the steps: it hangs.
            if (std::chrono::steady_clock::now() > bound)
                std::abort();
        }
        return future.get();
    }

    // Asks the window's thread to run the function and goes on without waiting for it (a command, a script).
    void Post(std::function<void()> function)
    {
        ThrowIfEnded();
        QMetaObject::invokeMethod(m_calls.get(), std::move(function), Qt::QueuedConnection);
    }

    // Looks at the window until the condition holds. When it does not within the desktop's step bound, or the
    // window manager is gone, the steps fail there: they end, and WaitDone names the wait by its line.
    bool WaitUntil(const std::function<bool()>& condition,
                   const std::source_location where = std::source_location::current())
    {
        const auto bound = std::chrono::steady_clock::now() + CVirtualDesktop::StepBound();
        while (!OnWindow(condition)) {
            if (!CVirtualDesktop::IsWindowManagerRunning())
                Fail(where, "the window manager ended");
            if (std::chrono::steady_clock::now() > bound)
                Fail(where, "it did not happen within " + std::to_string(CVirtualDesktop::StepBound().count()) + " ms");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    // Unwinds the steps of an operator that the window's thread no longer waits for.
    struct CEnded
    {
    };
    // Unwinds the steps once a wait of theirs failed.
    struct CFailed
    {
    };

    [[noreturn]] void Fail(const std::source_location& where, const std::string& why)
    {
        m_failure =
            "the wait at " + std::string(where.file_name()) + ":" + std::to_string(where.line()) + " failed: " + why;
        throw CFailed();
    }

    void ThrowIfEnded() const
    {
        if (m_ended)
            throw CEnded();
    }

    // On the window's thread, which serves no call meanwhile: the steps end at their next look at the window,
    // and the calls they left waiting, which point into their stack, go unserved with the object they were
    // posted to.
    void End()
    {
        m_ended = true;
        if (m_thread.joinable())
            m_thread.join();
        m_calls = std::make_unique<QObject>();
    }

    // What the steps ask of the window's thread is posted to this object of that thread.
    std::unique_ptr<QObject> m_calls;
    std::thread m_thread;
    CDesktopInput* m_input = nullptr;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_ended{false};
    // Written by the steps' thread before it ends, read by the window's thread after it joined it.
    std::string m_failure;
};
