#include "ImageTestSupport.h"

#include "Platform/Image/PdfWriter.h"
#include "Support/TempHomeTest.h"

#include <QMap>
#include <QRegularExpression>

#include <functional>

using namespace Image;
using namespace ImageTest;

namespace
{
// A PDF file read the way a viewer reads it: the newest offset of each object from the cross-reference
// sections, followed from the end back through every /Prev.
class CPdfFile
{
public:
    explicit CPdfFile(QByteArray bytes) : m_bytes(std::move(bytes)) { m_problem = Read(); }

    // Empty when every object is where the cross-reference sections say.
    const QString& Problem() const { return m_problem; }

    // The dictionary of an object, without its stream; empty for an object the file does not hold.
    QByteArray Dictionary(int object) const
    {
        if (!m_offsets.contains(object))
            return {};
        const qsizetype start = m_offsets[object];
        qsizetype end = m_bytes.indexOf("\nendobj\n", start);
        const qsizetype stream = m_bytes.indexOf("\nstream\n", start);
        if (stream >= 0 && stream < end)
            end = stream;
        return m_bytes.mid(start, end - start);
    }

    static QList<int> References(const QByteArray& dictionary, const char* key)
    {
        QList<int> references;
        const qsizetype at = dictionary.indexOf(QByteArray(key) + " [");
        if (at < 0)
            return references;
        const QByteArray list = dictionary.mid(at, dictionary.indexOf(']', at) - at);
        static const QRegularExpression reference(QStringLiteral("(\\d+) 0 R"));
        for (const QRegularExpressionMatch& match : reference.globalMatch(QString::fromLatin1(list)))
            references << match.captured(1).toInt();
        return references;
    }

    // The number after the key; -1 without one.
    static int Value(const QByteArray& dictionary, const char* key)
    {
        const QByteArray prefix = QByteArray(key) + ' ';
        const qsizetype at = dictionary.indexOf(prefix);
        if (at < 0)
            return -1;
        bool valid = false;
        const int value = dictionary.mid(at + prefix.size()).split(' ').value(0).toInt(&valid);
        return valid ? value : -1;
    }

    int Root() const { return Value(Dictionary(1), "/Pages"); }

private:
    QString Read()
    {
        if (!m_bytes.startsWith("%PDF-") || !m_bytes.endsWith("%%EOF\n"))
            return QStringLiteral("no header or end");
        const qsizetype start = m_bytes.lastIndexOf("startxref\n");
        qsizetype section = m_bytes.mid(start + 10, 20).split('\n').value(0).toLongLong();
        int sections = 0;
        while (section >= 0) {
            if (++sections > 100000 || m_bytes.mid(section, 5) != "xref\n")
                return QStringLiteral("no cross-reference section at %1").arg(section);
            qsizetype at = section + 5;
            while (!m_bytes.mid(at, 7).startsWith("trailer")) {
                const qsizetype end = m_bytes.indexOf('\n', at);
                const QList<QByteArray> header = m_bytes.mid(at, end - at).split(' ');
                const int first = header.value(0).toInt();
                const int count = header.value(1).toInt();
                at = end + 1;
                for (int i = 0; i < count; ++i, at += 20) {
                    const QByteArray entry = m_bytes.mid(at, 20);
                    if (entry.size() != 20 || !entry.endsWith("\r\n"))
                        return QStringLiteral("bad cross-reference entry at %1").arg(at);
                    if (entry[17] == 'n' && !m_offsets.contains(first + i))
                        m_offsets[first + i] = entry.left(10).toLongLong();
                }
            }
            const QByteArray trailer = m_bytes.mid(at, m_bytes.indexOf(">>", at) - at);
            static const QRegularExpression previous(QStringLiteral("/Prev (\\d+)"));
            const QRegularExpressionMatch match = previous.match(QString::fromLatin1(trailer));
            section = match.hasMatch() ? match.captured(1).toLongLong() : -1;
        }
        for (auto it = m_offsets.cbegin(); it != m_offsets.cend(); ++it) {
            const QByteArray header = QByteArray::number(it.key()) + " 0 obj\n";
            if (m_bytes.mid(it.value(), header.size()) != header)
                return QStringLiteral("object %1 is not at %2").arg(it.key()).arg(it.value());
        }
        return {};
    }

    QByteArray m_bytes;
    QMap<int, qsizetype> m_offsets;
    QString m_problem;
};

// The page tree as a viewer walks it, every node checked on the way.
struct CPageTree
{
    QString Problem;
    QList<QByteArray> Pages; // the page dictionaries in order
    int Lists = 0;
    int WidestList = 0;
};

CPageTree WalkPageTree(const CPdfFile& pdf)
{
    CPageTree tree;
    const std::function<int(int, int)> walk = [&](int node, int parent) -> int {
        const QByteArray dictionary = pdf.Dictionary(node);
        if (CPdfFile::Value(dictionary, "/Parent") != parent) {
            tree.Problem = QStringLiteral("object %1 does not name %2 as its parent").arg(node).arg(parent);
            return 0;
        }
        if (dictionary.contains("/Type /Page ")) {
            tree.Pages << dictionary;
            return 1;
        }
        if (!dictionary.contains("/Type /Pages")) {
            tree.Problem = QStringLiteral("object %1 is neither a page nor a page list").arg(node);
            return 0;
        }
        ++tree.Lists;
        const QList<int> kids = CPdfFile::References(dictionary, "/Kids");
        tree.WidestList = std::max(tree.WidestList, int(kids.size()));
        int count = 0;
        for (const int kid : kids)
            count += walk(kid, node);
        if (count != CPdfFile::Value(dictionary, "/Count"))
            tree.Problem = QStringLiteral("page list %1 counts %2 pages, holds %3")
                               .arg(node)
                               .arg(CPdfFile::Value(dictionary, "/Count"))
                               .arg(count);
        return count;
    };
    walk(pdf.Root(), -1);
    return tree;
}
} // namespace

class PdfWriterTest : public TempHomeTest
{
};

// Pages hang in page lists that are each written once: the file holds one page list per node of the tree,
// not one per page, and every page is found, in order, from any state the file is left in.
TEST_F(PdfWriterTest, LongDocumentsHoldOnePageListPerNode)
{
    constexpr int kPages = 2000;
    const QString path = Path(QStringLiteral("long.pdf"));
    // The width tells the pages apart: 1 to 97 pixels at 72 dots per inch are as many points.
    const auto widthOf = [](int page) { return page % 97 + 1; };
    const QList<int> checkedAfter = {0, 1, 31, 32, 33, 1023, 1024, 1025, 1056, kPages};
    CPdfWriter writer(path);
    for (int written = 0; written <= kPages; ++written) {
        if (written > 0) {
            const CPixPtr pix = MakePix(CT_BlackWhite, widthOf(written - 1), 3, 72, 72);
            writer.AddPage(pix.get(), TCompression::G4, 75);
        }
        if (!checkedAfter.contains(written))
            continue;
        SCOPED_TRACE(written);
        const QByteArray bytes = ReadAll(path);
        const CPdfFile pdf(bytes);
        ASSERT_TRUE(pdf.Problem().isEmpty()) << qPrintable(pdf.Problem());
        const CPageTree tree = WalkPageTree(pdf);
        ASSERT_TRUE(tree.Problem.isEmpty()) << qPrintable(tree.Problem);
        ASSERT_EQ(tree.Pages.size(), written);
        for (int page = 0; page < written; ++page) {
            const QByteArray box = "/MediaBox [ 0 0 " + QByteArray::number(widthOf(page)) + ".00 3.00 ]";
            ASSERT_TRUE(tree.Pages[page].contains(box)) << page << tree.Pages[page].constData();
        }
        EXPECT_LE(tree.WidestList, CPdfWriter::kPageListSize);
        // Every page list and every other object is in the file once: nothing is written again per page.
        EXPECT_EQ(bytes.count("/Type /Pages"), tree.Lists);
        static const QRegularExpression object(QStringLiteral("(?:^|\\n)(\\d+) 0 obj\\n"));
        QMap<int, int> definitions;
        for (const QRegularExpressionMatch& match : object.globalMatch(QString::fromLatin1(bytes)))
            ++definitions[match.captured(1).toInt()];
        for (auto it = definitions.cbegin(); it != definitions.cend(); ++it)
            EXPECT_EQ(it.value(), 1) << "object " << it.key();
    }
    EXPECT_LT(WalkPageTree(CPdfFile(ReadAll(path))).Lists, kPages / CPdfWriter::kPageListSize + 10);
}
