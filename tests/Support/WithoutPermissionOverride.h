#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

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
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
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
