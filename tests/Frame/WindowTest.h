#pragma once

#include "Frame/MainFrame.h"
#include "FrameTestSupport.h"
#include "Platform/Image/ImageClasses.h"
#include "Services/Settings/AppSettings.h"
#include "Workspace/FakeApplicationShell.h"
#include "Workspace/Workspace.h"

#include <QAction>

#include <memory>

// The main window as the start-up makes it, over a workspace in a temporary home, with the settings and
// the application shell installed for it.
class WindowTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        Image::RegisterImageClasses();
        FileSystem::CreateFolder(GetApplicationDataPath());
        BeforeSettingsLoad();
        m_settings.Load();
        SetAppSettings(&m_settings);
        SetApplicationShell(&Shell());
    }

    void TearDown() override
    {
        m_frame.reset();
        SetApplicationShell(nullptr);
        SetAppSettings(nullptr);
        FrameTest::TearDown();
    }

    // Settings stored here are the ones the window's settings start from.
    virtual void BeforeSettingsLoad() {}
    virtual CFakeApplicationShell& Shell() { return m_shell; }

    // A new window over the workspace file, as the start-up opens it.
    void MakeFrame()
    {
        m_frame.reset();
        m_frame = std::make_unique<CMainFrame>();
        m_frame->OpenWorkspace();
        m_frame->Create();
    }

    CWorkspace& Workspace() const { return *m_frame->GetWorkspace(); }

    // The command as the operator gives it: false when it was not enabled.
    bool Run(int32_t id)
    {
        m_frame->UpdateCommands();
        const bool ran = m_frame->GetCommands().Run(id);
        m_frame->UpdateCommands();
        return ran;
    }

    bool Enabled(int32_t id)
    {
        m_frame->UpdateCommands();
        return m_frame->GetCommands().Action(id)->isEnabled();
    }

    CAppSettings m_settings;
    CFakeApplicationShell m_shell;
    std::unique_ptr<CMainFrame> m_frame;
};
