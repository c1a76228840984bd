/*
 * These tests drive the exchange of numbers between a dialog's line edits and integer variables.
 * The fixture builds a small dialog whose controls carry ids, and a callback names an id, a
 * variable and a range for each number; the same callback serves every pass, whether it loads,
 * validates or saves. UpdateData runs the whole exchange, while RunPass runs one pass alone, which
 * shows what each contributes. Refusals are read from the recorded warnings.
 */
#include "Platform/Window/DataExchange.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Support/RecordingWarningSink.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr int kMarginId = 1249;
constexpr int kLimitId = 1257;
constexpr int kFlagId = 1256;

// A dialog with two number fields: a margin (0..300) and a limit with an open top.
class DataExchangeTest : public ::testing::Test
{
protected:
    // The ids must be set before any exchange runs, because the callbacks find the edits through
    // them alone.
    DataExchangeTest()
    {
        SetControlId(m_marginEdit, kMarginId);
        SetControlId(m_limitEdit, kLimitId);
        SetControlId(m_flag, kFlagId);
        m_dialog.show();
    }

    // With save false the members are written into the edits, with true the edits are read back
    // into the members. The variables go in by reference, so one callback serves both directions.
    bool Update(bool save)
    {
        return CDataExchange::UpdateData(&m_dialog, save, [this](CDataExchange& exchange) {
            exchange.IntValue(kMarginId, m_margin, 0, 300);
            exchange.IntValue(kLimitId, m_limit, 1, std::numeric_limits<int32_t>::max());
        });
    }

    // Must stay declared before the controls: their initializers use it as the parent, and as such
    // it also deletes them.
    QDialog m_dialog;
    QLineEdit* m_marginEdit = new QLineEdit(&m_dialog);
    QLineEdit* m_limitEdit = new QLineEdit(&m_dialog);
    QCheckBox* m_flag = new QCheckBox(&m_dialog);
    RecordingWarningSink m_warnings;
    int32_t m_margin = 120;
    int32_t m_limit = 5;
};
} // namespace

TEST_F(DataExchangeTest, LoadingWritesTheNumbersAndSavingReadsThemBack)
{
    ASSERT_TRUE(Update(false));
    EXPECT_EQ(m_marginEdit->text(), QStringLiteral("120"));
    EXPECT_EQ(m_limitEdit->text(), QStringLiteral("5"));

    // 300 is the upper bound itself and still accepted, and the leading blank does not hinder the
    // reading.
    m_marginEdit->setText(QStringLiteral(" 300"));
    m_limitEdit->setText(QStringLiteral("2000000000"));
    ASSERT_TRUE(Update(true));
    EXPECT_EQ(m_margin, 300);
    EXPECT_EQ(m_limit, 2000000000);
    EXPECT_TRUE(m_warnings.warnings.isEmpty());
}

TEST_F(DataExchangeTest, ARefusedValueIsShownFocusedAndNothingIsSaved)
{
    const struct
    {
        const char* margin;
        const char* limit;
        int refusedId;
        const char* messageId;
        QStringList params;
    } cases[] = {
        {"301", "5", kMarginId, "MSG_ZEPH_VALUE_OUT_OF_RANGE", {"0", "300"}},
        {"-1", "5", kMarginId, "MSG_ZEPH_VALUE_OUT_OF_RANGE", {"0", "300"}},
        {"10", "0", kLimitId, "MSG_ZEPH_VALUE_OUT_OF_RANGE_MIN", {"1"}},
        {"", "5", kMarginId, "MSG_ZEPH_NEED_NOT_EMPTY_TEXT", {}},
        {"10", "five", kLimitId, "MSG_ZEPH_INVALID_VALUE", {}},
    };
    for (const auto& c : cases) {
        // Each row starts from the same members and an empty warning list, so nothing left by the
        // row before can satisfy the checks.
        m_warnings.warnings.clear();
        m_margin = 120;
        m_limit = 5;
        m_marginEdit->setText(QString::fromUtf8(c.margin));
        m_limitEdit->setText(QString::fromUtf8(c.limit));
        // The focus starts on a control that no row refuses, so the later focus check proves that
        // the refusal moved it.
        m_flag->setFocus();

        EXPECT_FALSE(Update(true)) << c.margin << " / " << c.limit;
        // Comparing the whole list also proves that there was exactly one warning.
        EXPECT_EQ(m_warnings.warnings, QStringList{Messages::Format(QString::fromUtf8(c.messageId), c.params)});
        EXPECT_EQ(m_dialog.focusWidget(), c.refusedId == kMarginId ? m_marginEdit : m_limitEdit) << c.messageId;
        // Saving is all or nothing: in the row "10" / "0" the margin is valid, yet it stays 120
        // because the limit is refused.
        EXPECT_EQ(m_margin, 120);
        EXPECT_EQ(m_limit, 5);
    }
}

TEST_F(DataExchangeTest, AnOpenMinimumNamesOnlyTheMaximum)
{
    int32_t value = 0;
    m_marginEdit->setText(QStringLiteral("200"));
    // Only validation runs here. With the lowest int32_t as minimum there is no useful lower bound
    // to name, so the message for 200 mentions 100 alone.
    EXPECT_FALSE(CDataExchange::RunPass(&m_dialog, CDataExchange::ValidateControls, [&](CDataExchange& exchange) {
        exchange.IntValue(kMarginId, value, std::numeric_limits<int32_t>::min(), 100);
    }));
    EXPECT_EQ(m_warnings.warnings,
              QStringList{Messages::Format(QStringLiteral("MSG_ZEPH_VALUE_OUT_OF_RANGE_MAX"), {"100"})});
}

TEST_F(DataExchangeTest, SavingAloneSkipsTheRangeButKeepsAValueThatIsNoNumber)
{
    int32_t value = 7;
    const auto save = [&](CDataExchange& exchange) { exchange.IntValue(kMarginId, value, 0, 10); };
    m_marginEdit->setText(QStringLiteral("500"));
    // 500 lies outside 0..10 and is stored all the same, since the range belongs to the validating
    // pass. Text that is no number then leaves the 500 in place, and the pass still reports
    // success.
    EXPECT_TRUE(CDataExchange::RunPass(&m_dialog, CDataExchange::SaveControls, save));
    EXPECT_EQ(value, 500);
    m_marginEdit->setText(QStringLiteral("abc"));
    EXPECT_TRUE(CDataExchange::RunPass(&m_dialog, CDataExchange::SaveControls, save));
    EXPECT_EQ(value, 500);
}

TEST_F(DataExchangeTest, MisuseIsAnInternalError)
{
    int32_t value = 0;
    // The first two rows pass a status that is no pass, the third an id that no control has, and
    // the last the id of a check box, which cannot hold a number.
    const std::pair<int, int> cases[] = {
        {3, kMarginId}, {-1, kMarginId}, {CDataExchange::LoadControls, 4711}, {CDataExchange::LoadControls, kFlagId}};
    for (const auto& [status, controlId] : cases) {
        EXPECT_THROW(
            CDataExchange::RunPass(&m_dialog, status,
                                   [&](CDataExchange& exchange) { exchange.IntValue(controlId, value, 0, 10); }),
            CInternalError)
            << status << ", " << controlId;
    }
}
