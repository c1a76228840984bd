/*
 * Tests the wire format of the IPC messages, from payload encoding through frame encoding to
 * reading frames back out of a device. Valid messages make the round trip through EncodeFrame,
 * CFrameReader and the Decode functions. Broken input is made either by patching bytes of a good
 * frame or by writing archive fields by hand, and has to end in a check exception with the bad
 * message identifier. A reader keeps its partial frame between calls, so tests that need a clean
 * start create a new one.
 */
#include "Platform/Ipc/Frame.h"

#include "Platform/Objects/Archive.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/MemoryFile.h"

#include <QBuffer>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>

using namespace TarnNet;

namespace
{
// Builds a payload field by field, which lets a test write values that the Encode functions would
// have no reason to produce. The bytes are taken only after the archive is closed.
QByteArray Archived(const std::function<void(CArchive&)>& write)
{
    CMemoryFile file;
    CArchive archive(file, CArchive::Store);
    write(archive);
    archive.Close();
    return file.GetData();
}

// Passes only for a CCheckException with this one identifier. Another exception type is not caught
// here and fails the test through GoogleTest, so a failed allocation does not count as a refusal.
void ExpectBadMessage(const std::function<void()>& action)
{
    try {
        action();
        ADD_FAILURE() << "no error";
    } catch (const CCheckException& e) {
        EXPECT_EQ(e.MessageId(), QStringLiteral("ERR_IPC_BAD_MESSAGE"));
    }
}

// Offers the bytes in a single call. The result is empty when they do not complete a frame; the
// reader then holds the part it has taken.
std::optional<CFrame> ReadAll(CFrameReader& reader, const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return reader.ReadFrom(buffer);
}
} // namespace

TEST(FrameTest, FramesArriveWholeFromAnyPartsAndLeaveWhatFollows)
{
    // The arguments contain zero bytes, so their length is given explicitly; without it the
    // literal would end after its first byte.
    const CFrame sent{TFrameKind::Call, 7,
                      EncodeCall(CCallMessage{42, QStringLiteral("PellaryBR::PellaryBR"),
                                              QStringLiteral("AddTask(int)"), QByteArray("\x11\x00\x00\x00", 4)})};
    const QByteArray next = EncodeFrame(CFrame{TFrameKind::Hello, 0, {}});
    const QByteArray bytes = EncodeFrame(sent) + next;

    // One byte at a time: nothing until the last byte of the frame, and not a byte of the next one taken.
    CFrameReader reader;
    std::optional<CFrame> received;
    qsizetype used = 0;
    // Each pass wraps one byte in a new buffer, so progress has to be kept inside the reader. The
    // buffer's position afterwards is 1 if the byte was taken, which makes the sum the exact
    // number of bytes consumed.
    while (!received && used < bytes.size()) {
        QBuffer buffer;
        buffer.setData(bytes.mid(used, 1));
        buffer.open(QIODevice::ReadOnly);
        received = reader.ReadFrom(buffer);
        used += buffer.pos();
    }
    ASSERT_TRUE(received);
    EXPECT_EQ(used, bytes.size() - next.size());
    EXPECT_EQ(received->kind, TFrameKind::Call);
    EXPECT_EQ(received->callNumber, 7u);
    const CCallMessage call = DecodeCall(received->payload);
    EXPECT_EQ(call.objectId, 42);
    EXPECT_EQ(call.className, QStringLiteral("PellaryBR::PellaryBR"));
    EXPECT_EQ(call.signature, QStringLiteral("AddTask(int)"));
    EXPECT_EQ(call.arguments, QByteArray("\x11\x00\x00\x00", 4));

    // Uses the same reader again, so it must have returned to the start of a header after
    // delivering the first frame.
    const std::optional<CFrame> hello = ReadAll(reader, next);
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->kind, TFrameKind::Hello);
    EXPECT_TRUE(hello->payload.isEmpty());
}

TEST(FrameTest, MessagesSurviveTheirEncoding)
{
    // The second parameter is a null string. Qt compares null and empty strings as equal, so the
    // test requires the entry to survive but not its nullness.
    const CFailureMessage failure{true, QStringLiteral("ERR_BAD_ARCHIVE"), {QStringLiteral("17i.xml"), QString()}};
    const CFailureMessage decodedFailure = DecodeFailure(EncodeFailure(failure));
    EXPECT_TRUE(decodedFailure.isCheck);
    EXPECT_EQ(decodedFailure.messageIdOrText, failure.messageIdOrText);
    EXPECT_EQ(decodedFailure.parameters, failure.parameters);

    const CNotificationMessage notification{QStringLiteral("Tick"), QByteArray(1000, '\xab')};
    const CNotificationMessage decoded = DecodeNotification(EncodeNotification(notification));
    EXPECT_EQ(decoded.name, notification.name);
    EXPECT_EQ(decoded.arguments, notification.arguments);

    EXPECT_EQ(ConstructorSignature(QStringLiteral("PellaryBR::PellaryBR")), QStringLiteral("PellaryBR()"));
    EXPECT_EQ(DestructorSignature(QStringLiteral("PellaryBR::PellaryBR")), QStringLiteral("~PellaryBR()"));
}

TEST(FrameTest, BrokenHeadersAreRefusedBeforeAnythingIsAllocated)
{
    const QByteArray good = EncodeFrame(CFrame{TFrameKind::Reply, 1, QByteArray("result")});
    // Overwrites as many bytes as it is given, so the frame keeps its size and only one header
    // field changes. The offsets used below are 0 for the magic, 4 for the version, 6 for the kind
    // and 12 for the payload length.
    const auto patched = [&](int offset, const QByteArray& bytes) {
        QByteArray frame = good;
        frame.replace(offset, bytes.size(), bytes);
        return frame;
    };
    // The length travels as little-endian: 0xffffffff becomes four 0xff bytes, which a signed
    // 32-bit read would take for -1 and let pass under an upper bound.
    const auto le32 = [](uint32_t value) {
        QByteArray bytes(4, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not our protocol", QByteArray("GET / HTTP/1.1\r\n\r\n")},
        {"other magic", patched(0, "PYIX")},
        {"newer version", patched(4, QByteArray("\x02\x00", 2))},
        {"kind 0", patched(6, QByteArray("\x00\x00", 2))},
        {"unknown kind", patched(6, QByteArray("\x06\x00", 2))},
        {"length over the bound", patched(12, le32(MaxPayloadSize + 1))},
        {"largest length", patched(12, le32(0xffffffffu))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new reader for each case keeps bytes of a refused frame out of the next one. In the
        // length cases only the 6 bytes of "result" follow the header, so the refusal cannot
        // depend on the announced payload arriving.
        CFrameReader reader;
        ExpectBadMessage([&] { ReadAll(reader, c.bytes); });
    }
    // The bound itself is allowed, and a frame waits for all of its bytes.
    CFrameReader reader;
    EXPECT_FALSE(ReadAll(reader, patched(12, le32(MaxPayloadSize))));
}

TEST(FrameTest, BrokenPayloadsAreRefused)
{
    // One character over the limit, while the other fields of that call stay valid, so the length
    // alone causes the refusal.
    const QString longName(MaxNameLength + 1, QLatin1Char('x'));
    // A valid call that two cases spoil by a single byte: one short must not be read past the end,
    // and one extra must not be ignored.
    const QByteArray call =
        EncodeCall(CCallMessage{1, QStringLiteral("A::A"), QStringLiteral("M()"), QByteArray("args")});
    const struct
    {
        const char* name;
        std::function<void()> decode;
    } cases[] = {
        {"empty call", [] { DecodeCall({}); }},
        {"truncated call", [&] { DecodeCall(call.left(call.size() - 1)); }},
        {"call with a byte more", [&] { DecodeCall(call + '\0'); }},
        {"call without class",
         [] {
             DecodeCall(Archived([](CArchive& a) {
                 a.WriteInt64(1);
                 a.WriteString({});
                 a.WriteString(QStringLiteral("M()"));
                 a.WriteBytes({});
             }));
         }},
        {"call with too long a signature",
         [&] {
             DecodeCall(Archived([&](CArchive& a) {
                 a.WriteInt64(1);
                 a.WriteString(QStringLiteral("A::A"));
                 a.WriteString(longName);
                 a.WriteBytes({});
             }));
         }},
        {"call whose arguments claim more bytes than there are",
         [] {
             DecodeCall(Archived([](CArchive& a) {
                 a.WriteInt64(1);
                 a.WriteString(QStringLiteral("A::A"));
                 a.WriteString(QStringLiteral("M()"));
                 // Announces 2^40 bytes and supplies none, so the count has to be checked before
                 // memory is reserved for it.
                 a.WriteCount(int64_t(1) << 40);
             }));
         }},
        {"failure with too many parameters",
         [] {
             DecodeFailure(Archived([](CArchive& a) {
                 a.WriteBool(true);
                 a.WriteString(QStringLiteral("ERR_X"));
                 a.WriteCount(MaxFailureParameters + 1);
                 // Runs from 0 through MaxFailureParameters, which writes exactly the
                 // MaxFailureParameters + 1 strings announced. The payload is consistent and only
                 // the limit is broken.
                 for (int i = 0; i <= MaxFailureParameters; ++i)
                     a.WriteString({});
             }));
         }},
        {"failure claiming a huge number of parameters",
         [] {
             DecodeFailure(Archived([](CArchive& a) {
                 a.WriteBool(false);
                 a.WriteString(QStringLiteral("text"));
                 // 2^31 is one more than the largest 32-bit signed integer, so narrowing the count
                 // before checking it would turn it negative.
                 a.WriteCount(int64_t(1) << 31);
             }));
         }},
        {"check failure without identifier",
         [] {
             DecodeFailure(Archived([](CArchive& a) {
                 // With true the text is a message identifier, which may not be empty.
                 a.WriteBool(true);
                 a.WriteString({});
                 a.WriteCount(0);
             }));
         }},
        {"failure with a bool that is not 0 or 1", [] { DecodeFailure(QByteArray("\x02\x00\x00", 3)); }},
        {"notification without name",
         [] {
             DecodeNotification(Archived([](CArchive& a) {
                 a.WriteString({});
                 a.WriteBytes(QByteArray("x"));
             }));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectBadMessage(c.decode);
    }
}

TEST(FrameTest, APayloadOverTheBoundIsNotSent)
{
    try {
        EncodeFrame(CFrame{TFrameKind::Reply, 1, QByteArray(MaxPayloadSize + 1, 'x')});
        FAIL() << "no error";
    } catch (const CCheckException& e) {
        EXPECT_EQ(e.MessageId(), QStringLiteral("ERR_IPC_MESSAGE_TOO_LARGE"));
    }
    // The bound covers the payload alone: a payload of exactly MaxPayloadSize is accepted and the
    // header comes on top of it.
    EXPECT_EQ(EncodeFrame(CFrame{TFrameKind::Reply, 1, QByteArray(MaxPayloadSize, 'x')}).size(),
              HeaderSize + MaxPayloadSize);
}
