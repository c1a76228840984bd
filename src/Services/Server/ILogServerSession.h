#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>
#include <functional>
#include <memory>

// The log connection of the data-capture-server client: sends one record to the server's log.
class ILogServerSession
{
public:
    virtual ~ILogServerSession() = default;

    // text, failure flag, the moment of logging as a UTC file time and three numbers of the record.
    // Raises when the server cannot be reached or refuses the record.
    virtual void WriteToLog(const CUnicodeString& text, bool error, uint64_t utcFileTime, int32_t number1,
                            int32_t number2, int32_t number3) = 0;
};

// The client's log connection for the log server now set up, or null when none is set. The
// data-capture-server client installs its provider at start-up; without one there is no connection.
using TLogServerSessionProvider = std::function<std::shared_ptr<ILogServerSession>()>;
void SetLogServerSessionProvider(TLogServerSessionProvider provider);
std::shared_ptr<ILogServerSession> GetLogServerSession();
