/*
 * Checks that message names map to Qt event types that are distinct, can be turned back into names
 * and are the same in every process that asks. For the last point the test program starts itself
 * again with a filter for one test, which prints its types, and the parent compares that output
 * with its own numbers. The rest posts messages to a receiver that records them and looks at their
 * parameters and the moment of delivery.
 */
#include "Services/Process/RegisteredMessages.h"
#include "Platform/Objects/Exceptions.h"
#include "Support/TestChildren.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <gtest/gtest.h>

#include <cstdio>

namespace
{
// The checks below expect exactly seven names, so a new message means changing those counts too.
const char* const MessageNames[] = {
    "WM_QUORV_PELLARY_STARTUP",
    "WM_QUORV_PELLARY_SOURCE_CHANGED",
    "WM_QUORV_PELLARY_WINDOW_SEARCH",
    "WM_QUORV_PELLARY_IMPORT_PAGE_PROCESSED",
    "WM_QUORV_PELLARY_EXPORT_BATCH_PROCESSED",
    "WM_QUORV_PELLARY_EXPORT_BATCH_RESUME",
    "WM_QUORV_PELLARY_EXPORT_ITEM_PROCESSED",
};

// Set only for the child process; without it the printing test skips itself in a normal run.
const char* const ChildVariable = "PELLARY_TEST_PRINT_MESSAGE_TYPES";

class CReceiver : public QObject
{
public:
    bool event(QEvent* event) override
    {
        if (auto* message = dynamic_cast<CRegisteredMessageEvent*>(event)) {
            received.append({message->type(), message->WParam(), message->LParam()});
            return true;
        }
        return QObject::event(event);
    }
    // Holds copies of the values, because Qt deletes a posted event once it has been delivered.
    struct CReceived
    {
        QEvent::Type type;
        quintptr wParam;
        qintptr lParam;
    };
    QList<CReceived> received;
};
} // namespace

TEST(RegisteredMessagesTest, EveryNameHasItsOwnTypeAndBack)
{
    QSet<int> types;
    for (const char* name : MessageNames) {
        const QEvent::Type type = RegisterWindowMessage(QString::fromLatin1(name));
        EXPECT_GT(type, QEvent::User) << name;
        EXPECT_LE(type, QEvent::MaxUser) << name;
        EXPECT_EQ(GetRegisteredMessageName(type), QString::fromLatin1(name));
        types.insert(type);
    }
    // The set drops duplicates, so seven entries prove that no two names share a type.
    EXPECT_EQ(types.size(), 7);
    // Unknown names give None and aren't registered on the fly; the lower-case name shows that
    // case counts.
    EXPECT_EQ(RegisterWindowMessage(QStringLiteral("WM_QUORV_PELLARY_UNKNOWN")), QEvent::None);
    EXPECT_EQ(RegisterWindowMessage(QStringLiteral("wm_quorv_pellary_startup")), QEvent::None);
    EXPECT_TRUE(GetRegisteredMessageName(QEvent::User).isEmpty());

    // Once reserved, Qt hands none of them out to anybody else.
    EXPECT_TRUE(ReserveRegisteredMessages());
    // registerEventType returns the number it was asked for when that is free, so a different
    // result means the type is taken.
    for (int type : types)
        EXPECT_NE(QEvent::registerEventType(type), type);
}

// Run by the next test in a second process: prints the types of this process.
TEST(RegisteredMessagesTest, ChildPrintsItsTypes)
{
    if (!qEnvironmentVariableIsSet(ChildVariable))
        GTEST_SKIP() << "run as the child of SameTypesInASecondProcess";
    for (const char* name : MessageNames)
        std::printf("%s=%d\n", name, int(RegisterWindowMessage(QString::fromLatin1(name))));
    std::fflush(stdout);
}

TEST(RegisteredMessagesTest, SameTypesInASecondProcess)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Added to a copy of the full environment, so that the child keeps the settings this process
    // was started with.
    environment.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    EndWithTheTest(child);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=RegisteredMessagesTest.ChildPrintsItsTypes")});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();

    int compared = 0;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        // The child's output also holds the test framework's own lines, which are passed over.
        if (!line.startsWith("WM_QUORV_PELLARY_"))
            continue;
        const QList<QByteArray> parts = line.split('=');
        ASSERT_EQ(parts.size(), 2) << line.constData();
        EXPECT_EQ(parts[1].toInt(), int(RegisterWindowMessage(QString::fromLatin1(parts[0])))) << line.constData();
        ++compared;
    }
    // A child that skipped its test would still exit with 0, so only this count shows that all
    // types were compared.
    EXPECT_EQ(compared, 7);
}

TEST(RegisteredMessagesTest, PostedMessagesArriveWithTheirParameters)
{
    CReceiver receiver;
    PostRegisteredMessage(&receiver, WM_QUORV_PELLARY_EXPORT_BATCH_PROCESSED, 17, -5);
    PostRegisteredMessage(&receiver, WM_QUORV_PELLARY_EXPORT_ITEM_PROCESSED, 0, 0x10000);
    // Posting only queues the messages; they arrive, in order, when the posted events are sent.
    EXPECT_TRUE(receiver.received.isEmpty());
    QCoreApplication::sendPostedEvents(&receiver);
    ASSERT_EQ(receiver.received.size(), 2);
    EXPECT_EQ(receiver.received[0].type, WM_QUORV_PELLARY_EXPORT_BATCH_PROCESSED);
    EXPECT_EQ(receiver.received[0].wParam, 17u);
    EXPECT_EQ(receiver.received[0].lParam, -5);
    EXPECT_EQ(receiver.received[1].type, WM_QUORV_PELLARY_EXPORT_ITEM_PROCESSED);
    EXPECT_EQ(receiver.received[1].lParam, 0x10000);

    // A type outside the registered ones and a null receiver are both refused at the call, before
    // anything is queued.
    EXPECT_THROW(PostRegisteredMessage(&receiver, QEvent::User), CInternalError);
    EXPECT_THROW(PostRegisteredMessage(nullptr, WM_QUORV_PELLARY_STARTUP), CInternalError);
}
