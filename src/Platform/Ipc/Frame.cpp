/*
 * Translates between messages and the bytes on the socket in two layers. The encode and decode
 * functions turn a message into a payload and back through an archive, while EncodeFrame and
 * CFrameReader add and strip the fixed header. Limits on our own names and parameter counts are
 * asserted before encoding; a peer's bytes are checked while they are read, and damage there
 * becomes the bad-message error.
 */
#include "Platform/Ipc/Frame.h"

#include "Platform/Objects/Archive.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/MemoryFile.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>
#include <functional>

namespace TarnNet
{
namespace
{
constexpr char Magic[4] = {'P', 'Y', 'I', 'C'};

bool IsKnownKind(uint16_t kind)
{
    return kind >= uint16_t(TFrameKind::Hello) && kind <= uint16_t(TFrameKind::Notification);
}

QByteArray Store(const std::function<void(CArchive&)>& write)
{
    CMemoryFile file;
    CArchive archive(file, CArchive::Store);
    write(archive);
    archive.Close();
    return file.GetData();
}

// Reads a whole payload; any damage, and bytes left over, make it a bad message.
template <class T>
T Load(const QByteArray& payload, const std::function<T(CArchive&)>& read)
{
    // A check error raised while reading leaves here as the one bad-message error, whichever field
    // was damaged.
    try {
        CMemoryFile file(payload);
        CArchive archive(file, CArchive::Load);
        T message = read(archive);
        if (!archive.IsAtEnd())
            ThrowBadMessage();
        return message;
    } catch (const CCheckException&) {
        ThrowBadMessage();
    }
}

CUnicodeString ReadName(CArchive& archive)
{
    CUnicodeString name = archive.ReadString();
    if (name.isEmpty() || name.size() > MaxNameLength)
        ThrowBadMessage();
    return name;
}

void CheckName(const CUnicodeString& name)
{
    // Asserted, because a bad name on this side is a mistake in the program; ReadName applies the
    // same limits to a peer's data and raises instead.
    PY_ASSERT(!name.isEmpty() && name.size() <= MaxNameLength);
}
} // namespace

void ThrowBadMessage()
{
    GenerateCheck(QStringLiteral("ERR_IPC_BAD_MESSAGE"));
}

QByteArray EncodeFrame(const CFrame& frame)
{
    if (frame.payload.size() > MaxPayloadSize)
        GenerateCheck(QStringLiteral("ERR_IPC_MESSAGE_TOO_LARGE"));
    // For call 5 with a 300-byte payload, the version goes to offset 4 as 01 00, the kind to 6 as
    // 02 00, the number to 8 as 05 00 00 00 and the length to 12 as 2C 01 00 00, giving 316 bytes
    // in all.
    QByteArray bytes(HeaderSize, '\0');
    char* header = bytes.data();
    std::memcpy(header, Magic, sizeof Magic);
    qToLittleEndian<uint16_t>(ProtocolVersion, header + 4);
    qToLittleEndian<uint16_t>(uint16_t(frame.kind), header + 6);
    qToLittleEndian<uint32_t>(frame.callNumber, header + 8);
    qToLittleEndian<uint32_t>(uint32_t(frame.payload.size()), header + 12);
    return bytes + frame.payload;
}

std::optional<CFrame> CFrameReader::ReadFrom(QIODevice& device)
{
    if (!m_header) {
        // Asks only for the missing bytes: with 10 of 16 present it reads 6, and the start of the
        // payload stays in the device.
        m_buffer += device.read(HeaderSize - m_buffer.size());
        if (m_buffer.size() < HeaderSize)
            return std::nullopt;
        const char* header = m_buffer.constData();
        const uint16_t version = qFromLittleEndian<uint16_t>(header + 4);
        const uint16_t kind = qFromLittleEndian<uint16_t>(header + 6);
        const uint32_t length = qFromLittleEndian<uint32_t>(header + 12);
        // The length is compared unsigned and before any payload is read, so a huge value can
        // neither turn negative nor grow the buffer. After an error the 16 bytes stay in m_buffer,
        // so another call raises again.
        if (std::memcmp(header, Magic, sizeof Magic) != 0 || version != ProtocolVersion || !IsKnownKind(kind) ||
            length > uint32_t(MaxPayloadSize))
            ThrowBadMessage();
        // A stored header means that m_buffer now gathers payload; both survive calls that return
        // nothing.
        m_header = CFrame{TFrameKind(kind), qFromLittleEndian<uint32_t>(header + 8), {}};
        m_payloadLength = length;
        m_buffer.clear();
    }
    // A frame without payload, such as the greeting, skips this and is complete with its header.
    if (uint32_t(m_buffer.size()) < m_payloadLength) {
        m_buffer += device.read(m_payloadLength - m_buffer.size());
        if (uint32_t(m_buffer.size()) < m_payloadLength)
            return std::nullopt;
    }
    CFrame frame = std::move(*m_header);
    frame.payload = std::exchange(m_buffer, {});
    m_header.reset();
    return frame;
}

QByteArray EncodeCall(const CCallMessage& message)
{
    CheckName(message.className);
    CheckName(message.signature);
    // DecodeCall reads the fields in this same order, so a change here must be made there too.
    return Store([&](CArchive& archive) {
        archive.WriteInt64(message.objectId);
        archive.WriteString(message.className);
        archive.WriteString(message.signature);
        archive.WriteBytes(message.arguments);
    });
}

QByteArray EncodeFailure(const CFailureMessage& message)
{
    PY_ASSERT(message.parameters.size() <= MaxFailureParameters);
    return Store([&](CArchive& archive) {
        archive.WriteBool(message.isCheck);
        archive.WriteString(message.messageIdOrText);
        archive.WriteCount(message.parameters.size());
        for (const CUnicodeString& parameter : message.parameters)
            archive.WriteString(parameter);
    });
}

QByteArray EncodeNotification(const CNotificationMessage& message)
{
    CheckName(message.name);
    return Store([&](CArchive& archive) {
        archive.WriteString(message.name);
        archive.WriteBytes(message.arguments);
    });
}

CCallMessage DecodeCall(const QByteArray& payload)
{
    return Load<CCallMessage>(payload, [](CArchive& archive) {
        CCallMessage message;
        message.objectId = archive.ReadInt64();
        message.className = ReadName(archive);
        message.signature = ReadName(archive);
        message.arguments = archive.ReadBytes();
        return message;
    });
}

CFailureMessage DecodeFailure(const QByteArray& payload)
{
    return Load<CFailureMessage>(payload, [](CArchive& archive) {
        CFailureMessage message;
        message.isCheck = archive.ReadBool();
        message.messageIdOrText = archive.ReadString();
        const int64_t count = archive.ReadCount();
        // Bounded before the loop, so that a false count from the peer cannot drive it.
        if (count > MaxFailureParameters)
            ThrowBadMessage();
        for (int64_t i = 0; i < count; ++i)
            message.parameters.append(archive.ReadString());
        // For a check error the text serves as a message identifier and gets a name's limits; the
        // text of other errors may be empty or longer.
        if (message.isCheck && (message.messageIdOrText.isEmpty() || message.messageIdOrText.size() > MaxNameLength))
            ThrowBadMessage();
        return message;
    });
}

CNotificationMessage DecodeNotification(const QByteArray& payload)
{
    return Load<CNotificationMessage>(payload, [](CArchive& archive) {
        CNotificationMessage message;
        message.name = ReadName(archive);
        message.arguments = archive.ReadBytes();
        return message;
    });
}

CUnicodeString ConstructorSignature(const CUnicodeString& className)
{
    // Section -1 is the last part: "A::B::Doc" gives "Doc()", and a name without "::" is used
    // whole.
    return className.section(QStringLiteral("::"), -1) + QStringLiteral("()");
}

CUnicodeString DestructorSignature(const CUnicodeString& className)
{
    return QLatin1Char('~') + ConstructorSignature(className);
}
} // namespace TarnNet
