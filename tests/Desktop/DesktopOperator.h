#pragma once

#include "Support/DesktopInput.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <type_traits>
#include <utility>

// The operator at the desktop: the steps run on a thread of their own beside the window's thread, as a person
// works beside the program, and give their input through the display. They learn what the window shows only
// through OnWindow, which runs on the window's thread (served there by the event loop, a script's polls
// included), and they wait for what they expect with WaitUntil, never for a fixed time.
class CDesktopOperator
{
public:
    explicit CDesktopOperator(QObject* window) : m_window(window) {}
    ~CDesktopOperator()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    // The bound of every wait: it only keeps a broken program from hanging the test.
    static constexpr std::chrono::minutes kBound{3};

    void Start(std::function<void(CDesktopOperator&)> steps)
    {
        m_thread = std::thread([this, steps = std::move(steps)] {
            CDesktopInput input;
            m_input = &input;
            m_connected = input.IsConnected();
            if (m_connected)
                steps(*this);
            m_input = nullptr;
            m_done = true;
        });
    }

    // On the window's thread: serves its events until the steps have ended; false when they did not end in time
    // or could not reach the display.
    bool WaitDone()
    {
        const QDeadlineTimer bound(kBound);
        while (!m_done && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (m_done && m_thread.joinable())
            m_thread.join();
        return m_done && m_connected;
    }

    CDesktopInput& Input() { return *m_input; }

    // Runs the function on the window's thread and hands its result back.
    template <class Function>
    auto OnWindow(Function function) -> std::invoke_result_t<Function>
    {
        using Result = std::invoke_result_t<Function>;
        std::promise<Result> result;
        std::future<Result> future = result.get_future();
        QMetaObject::invokeMethod(
            m_window,
            [&] {
                if constexpr (std::is_void_v<Result>) {
                    function();
                    result.set_value();
                } else {
                    result.set_value(function());
                }
            },
            Qt::QueuedConnection);
        if (future.wait_for(kBound) != std::future_status::ready)
            std::abort();
        return future.get();
    }

    // Asks the window's thread to run the function and goes on without waiting for it (a command, a script).
    void Post(std::function<void()> function)
    {
        QMetaObject::invokeMethod(m_window, std::move(function), Qt::QueuedConnection);
    }

    // Looks at the window until the condition holds; false when it did not within the bound.
    bool WaitUntil(const std::function<bool()>& condition)
    {
        const auto bound = std::chrono::steady_clock::now() + kBound;
        while (!OnWindow(condition)) {
            if (std::chrono::steady_clock::now() > bound)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    QObject* m_window;
    std::thread m_thread;
    CDesktopInput* m_input = nullptr;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_connected{false};
};
