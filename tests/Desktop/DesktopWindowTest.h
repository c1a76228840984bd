#pragma once

#include "DesktopOperator.h"

#include "Frame/BatchTreeFrame.h"
#include "Frame/BatchTreeView.h"
#include "Frame/MainFrame.h"
#include "Frame/RegParamsPanel.h"
#include "Frame/ScriptBusyBar.h"
#include "Frame/ScriptWindowTest.h"
#include "Frame/WindowScanning.h"
#include "Shell/CommandTable.h"
#include "Support/RegistrationParamMaker.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/Items/Batch.h"

#include <QApplication>
#include <QLineEdit>
#include <QRect>
#include <QTest>

// The main window on the test's desktop, with the scanning service and SANE's test device, and a batch whose
// values "Customer" and "Region" the registration pane shows; what is scanned goes into that batch. The window is the active one, as after the
// operator's start.
class DesktopWindowTest : public ScriptWindowTest
{
protected:
    void BeforeSettingsLoad() override
    {
        ScriptWindowTest::BeforeSettingsLoad();
        CWindowScanning::Prepare();
    }

    void SetUp() override
    {
        ScriptWindowTest::SetUp();
        m_scanning.Start(*m_frame);
        // Scanned pages go into the shown batch.
        CurrentType().Separation.BatchSeparationType = BatchSeparation::Never;
        CurrentType().Separation.DocSeparationType = DocSeparation::Never;
        ASSERT_TRUE(Run(Command::NewBatch));
        m_batch = static_cast<CBatch*>(Workspace().First());
        m_batch->RegistrationParameters.Change([](auto& values) {
            values.Add(MakeRegParam("Customer"));
            values.Add(MakeRegParam("Region"));
        });
        m_frame->ShowRegParams(false);
        Workspace().SelectItem(m_batch, false, false);
        Panel().Rebuild(true);
        ASSERT_EQ(Panel().GetFieldCount(), 2);
        const QRect place(40, 40, 1000, 700);
        m_frame->setGeometry(place);
        m_frame->show();
        m_frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
        // The window manager shows a new window where it sees fit, and moves it where the program asked only
        // after: the operator starts once the window stands at its place, as a person waits for it to come up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return CVirtualDesktop::Shown(m_frame->winId()).size() == place.size(); },
                                    int(CVirtualDesktop::StepBound().count())))
            << "the window manager did not give the window the size the test asked";
    }

    void TearDown() override
    {
        SetScriptBusyAfter(kScriptBusyAfter);
        m_scanning.Stop();
        ScriptWindowTest::TearDown();
    }

    CRegParamsPanel& Panel() const { return m_frame->GetRegParamsFrame()->GetPanel(); }
    CScriptBusyBar& Bar() const { return *m_frame->findChild<CScriptBusyBar*>(); }
    QString FieldText(int32_t index) const
    {
        auto* edit = qobject_cast<QLineEdit*>(Panel().GetField(index));
        return edit ? edit->text() : QString();
    }
    bool FieldHasFocus(int32_t index) const
    {
        return index < Panel().GetFieldCount() && QApplication::focusWidget() == Panel().GetField(index);
    }
    bool ScriptRuns() const { return !Workspace().GetScriptObjects().IsEmpty(); }

    // As the operator does, from the operator's thread: a click in the field, until it has the focus.
    static bool ClickField(CDesktopOperator& op, DesktopWindowTest& test, int32_t index)
    {
        op.Input().Click(op.OnWindow([&] { return PointOf(*test.Panel().GetField(index)); }));
        return op.WaitUntil([&] { return test.FieldHasFocus(index); });
    }

    // Types the text into the field the operator is in, a key at a time, each once the field shows the one before.
    static bool TypeIntoField(CDesktopOperator& op, DesktopWindowTest& test, int32_t index, const QString& text)
    {
        for (const QChar c : text) {
            const QString before = op.OnWindow([&] { return test.FieldText(index); });
            op.Input().Type(c);
            if (!op.WaitUntil([&] { return test.FieldText(index) != before; }))
                return false;
        }
        return true;
    }

    void SetScriptProperty(const QString& name)
    {
        Workspace().CustomProperties.Change([&](auto& p) { p.SetAt(name, QStringLiteral("yes")); });
    }

    CWindowScanning m_scanning;
    CBatch* m_batch = nullptr;
};
