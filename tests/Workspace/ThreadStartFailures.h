#pragma once

// While one lives, the threads that this test program starts past the number allowed fail to start, as they do
// when the system has no room for another thread (EAGAIN from pthread_create).
class CThreadStartFailures
{
public:
    explicit CThreadStartFailures(int allowed);
    ~CThreadStartFailures();
    CThreadStartFailures(const CThreadStartFailures&) = delete;
    CThreadStartFailures& operator=(const CThreadStartFailures&) = delete;

    // The starts refused so far.
    static int Refused();
};
