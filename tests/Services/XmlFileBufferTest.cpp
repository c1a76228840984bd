#include "Services/Text/XmlFileBuffer.h"

#include <QFile>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <optional>

namespace
{
// A file that tells another size than it has, as one that grows or shrinks while it is read does.
class CFileOfClaimedSize : public QFile
{
public:
    CFileOfClaimedSize(const QString& path, qint64 claimed) : QFile(path), m_claimed(claimed) {}
    qint64 size() const override { return m_claimed; }

private:
    qint64 m_claimed;
};
} // namespace

TEST(XmlFileBufferTest, TheWholeFileIsReadWhateverSizeItTellsAndTheDocumentOutlivesTheBuffer)
{
    // Long enough that a buffer from a small guess grows more than once.
    const QByteArray content = "<Workspace Name=\"A &amp; B\">" + QByteArray(20000, ' ') + "</Workspace>";
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(content);
    file.close();

    for (const qint64 claimed : {qint64(0), qint64(1), content.size() - 1, content.size(), content.size() * 3}) {
        SCOPED_TRACE(claimed);
        CFileOfClaimedSize reading(file.fileName(), claimed);
        ASSERT_TRUE(reading.open(QIODevice::ReadOnly));
        pugi::xml_document document;
        {
            CXmlFileBuffer buffer;
            ASSERT_TRUE(buffer.Read(reading));
            EXPECT_EQ(buffer.Bytes(), content);
            ASSERT_TRUE(buffer.Load(document));
            EXPECT_TRUE(buffer.Bytes().isEmpty());
        }
        EXPECT_STREQ(document.document_element().attribute("Name").value(), "A & B");
    }
}
