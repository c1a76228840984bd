#pragma once

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <initializer_list>

// The capabilities by which the superuser passes the permission bits of files and folders by.
inline constexpr std::initializer_list<int> PermissionOverrides{CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

// While it lives, the calling thread is held to the permission bits of files and folders as any user is:
// a process of the superuser loses its power to pass them by (the capabilities that override them are
// taken from its effective set and given back at the end). For other users it changes nothing. Tests
// that need a folder this process cannot write to make it read-only and open one of these.
class CWithoutPermissionOverride
{
public:
    CWithoutPermissionOverride()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        m_valid = ::syscall(SYS_capget, &m_header, m_saved) == 0;
        if (!m_valid)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        for (const int capability : PermissionOverrides)
            lowered[capability / 32].effective &= ~(1u << (capability % 32));
        ::syscall(SYS_capset, &m_header, lowered);
    }
    ~CWithoutPermissionOverride()
    {
        if (m_valid)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    CWithoutPermissionOverride(const CWithoutPermissionOverride&) = delete;
    CWithoutPermissionOverride& operator=(const CWithoutPermissionOverride&) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_valid = false;
};

// For a child process between fork and the start of a program (a QProcess child modifier): the program is
// held to the permission bits as any user, even when the superuser starts it, for it starts with the
// capabilities of the bounding and inheritable sets, which lose those that override the bits. Only calls
// that are safe after fork.
inline void DropPermissionOverrideForProgram()
{
    for (const int capability : PermissionOverrides)
        ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    for (const int capability : PermissionOverrides)
        data[capability / 32].inheritable &= ~(1u << (capability % 32));
    ::syscall(SYS_capset, &header, data);
}

// Whether DropPermissionOverrideForProgram can hold a program of this process to the permission bits: any
// user but the superuser is held to them anyway, and the superuser needs the power to drop capabilities.
inline bool CanStartProgramsWithoutPermissionOverride()
{
    if (::geteuid() != 0)
        return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    return ::syscall(SYS_capget, &header, data) == 0 && (data[CAP_SETPCAP / 32].effective & (1u << (CAP_SETPCAP % 32)));
}
