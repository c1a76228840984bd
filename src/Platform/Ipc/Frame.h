#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <optional>

class QIODevice;

// The messages that travel over a connection between two processes of this system. Each is one frame: a
// 16-byte header (the four bytes "PYIC", the protocol version and the frame kind as 16-bit little-endian
// numbers, a call number and the payload length as 32-bit little-endian numbers) and the payload, written
// with the object library's archive. The payload is bounded, and everything read from a peer is checked:
// a broken frame raises "ERR_IPC_BAD_MESSAGE" and never allocates more than the bound.
namespace TarnNet
{
inline constexpr uint16_t ProtocolVersion = 1;
inline constexpr int HeaderSize = 16;
inline constexpr int MaxPayloadSize = 1 << 20;
// Longest class name, method signature or notification name, in UTF-16 units.
inline constexpr int MaxNameLength = 256;
// Most parameters a failure carries.
inline constexpr int MaxFailureParameters = 8;

enum class TFrameKind : uint16_t
{
    // The client's first frame and the server's answer to it; no payload.
    Hello = 1,
    // Client to server: a method call (CCallMessage).
    Call = 2,
    // Server to client: the result of the call with the same number (raw result bytes).
    Reply = 3,
    // Server to client: the call with the same number failed (CFailureMessage).
    Failure = 4,
    // Server to client: a notification (CNotificationMessage).
    Notification = 5,
};

struct CFrame
{
    TFrameKind kind = TFrameKind::Hello;
    uint32_t callNumber = 0;
    QByteArray payload;
};

// The header and payload of a frame; a payload over the bound raises "ERR_IPC_MESSAGE_TOO_LARGE".
QByteArray EncodeFrame(const CFrame& frame);

// Collects one frame at a time from a device, reading no more than the frame's own bytes, so that a
// partly received frame waits for the rest and what follows it stays in the device.
class CFrameReader
{
public:
    // The next complete frame, or nothing while bytes are missing; a broken header raises
    // "ERR_IPC_BAD_MESSAGE" (the reader is then unusable, and so is the connection).
    std::optional<CFrame> ReadFrom(QIODevice& device);

private:
    QByteArray m_buffer;
    std::optional<CFrame> m_header;
    uint32_t m_payloadLength = 0;
};

struct CCallMessage
{
    int64_t objectId = 0;
    CUnicodeString className;
    CUnicodeString signature;
    QByteArray arguments;
};

// Why a call failed on the server: a check error travels with its message identifier and parameters and
// is raised again as such in the client; any other error travels as its text.
struct CFailureMessage
{
    bool isCheck = false;
    CUnicodeString messageIdOrText;
    QStringList parameters;
};

struct CNotificationMessage
{
    CUnicodeString name;
    QByteArray arguments;
};

QByteArray EncodeCall(const CCallMessage& message);
QByteArray EncodeFailure(const CFailureMessage& message);
QByteArray EncodeNotification(const CNotificationMessage& message);

// Each raises "ERR_IPC_BAD_MESSAGE" for a payload that is not exactly one well-formed message.
CCallMessage DecodeCall(const QByteArray& payload);
CFailureMessage DecodeFailure(const QByteArray& payload);
CNotificationMessage DecodeNotification(const QByteArray& payload);

[[noreturn]] void ThrowBadMessage();

// The signatures by which the constructor and the destructor of a remote class are called: "<Last>()" and
// "~<Last>()", where <Last> is the part of the class name after its last "::".
CUnicodeString ConstructorSignature(const CUnicodeString& className);
CUnicodeString DestructorSignature(const CUnicodeString& className);
} // namespace TarnNet
