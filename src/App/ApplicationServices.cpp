/*
 * Sets up the process-wide services and takes them down through a stack of undo steps. A start
 * method makes a service available and, where something has to be undone, pushes the step that
 * undoes it; the destructor runs the steps last in, first out. The scan support can also be ended
 * earlier, by the same method that its exit step calls.
 */
#include "App/ApplicationServices.h"

#include "Export/ExportTaskFiles.h"
#include "Export/PageImageFile.h"
#include "Platform/Barcode/BarcodeClasses.h"
#include "Platform/Forms/FormsClasses.h"
#include "Platform/Image/ExtensionsManager.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Platform/Objects/Warning.h"
#include "Platform/Scanner/ScannerClasses.h"
#include "ScanSupport/ScanSupport.h"
#include "Services/Options/PropertySet.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Services/Server/ServerSession.h"

using namespace Qt::StringLiterals;

CApplicationServices::CApplicationServices(IWarningSink& warningSink)
{
    IWarningSink* previous = SetWarningSink(&warningSink);
    OnExit([previous] { SetWarningSink(previous); });
}

CApplicationServices::~CApplicationServices()
{
    // A step leaves the list before it runs, so a step that pushes another does not disturb the
    // loop; the new one simply runs next.
    while (!m_exitSteps.empty()) {
        const std::function<void()> step = std::move(m_exitSteps.back());
        m_exitSteps.pop_back();
        step();
    }
}

void CApplicationServices::OnExit(std::function<void()> step)
{
    m_exitSteps.push_back(std::move(step));
}

void CApplicationServices::StartExportTaskFiles()
{
    RegisterExportTaskFiles();
    OnExit(UnregisterExportTaskFiles);
    RegisterPageImageFileSaver();
    OnExit(UnregisterPageImageFileSaver);
}

void CApplicationServices::StartImageLibrary()
{
    // Pushed ahead of the registrations, so that a failure part of the way through them is still
    // cleared at exit.
    OnExit(UnregisterAllCreateObjectFunctions);
    Image::RegisterImageClasses();
    const CPtr<Image::IExtensionsManager> extensions =
        CreateObject<Image::IExtensionsManager>(u"Image.ExtensionsManager"_s);
    PY_ASSERT(extensions);
    extensions->LoadExtensions();
    FormAnalyzer::RegisterFormsClasses();
    VexaBarcodes::RegisterBarcodeClasses();
}

void CApplicationServices::StartScanSupport(IScanSupportShell* scanSupportShell)
{
    PY_ASSERT(!m_scanSupport);
    Imbrel::RegisterScannerClasses();
    m_scanSupport = std::make_unique<CScanSupport>(scanSupportShell);
    SetScanSupport(m_scanSupport.get());
    OnExit([this] { StopScanSupport(); });
}

void CApplicationServices::StartPropertyClasses()
{
    RegisterPropertyClasses();
}

void CApplicationServices::StartScriptHost()
{
    OnExit(UnregisterAllCreateObjectFunctions);
    RegisterScriptingSupportClasses();
}

void CApplicationServices::StartCaptureServerClient()
{
    // The log's server connection and the server's custom files. At exit the global server sessions are left.
    InstallCaptureServerClient();
    OnExit(UninstallCaptureServerClient);
}

void CApplicationServices::Start(IScanSupportShell* scanSupportShell)
{
    StartScriptHost();
    StartCaptureServerClient();
    StartExportTaskFiles();
    StartImageLibrary();
    StartScanSupport(scanSupportShell);
    StartPropertyClasses();
}

void CApplicationServices::SendWarningsToLog()
{
    // A second call would take m_logWarnings itself for the previous sink and push a pointless
    // step to restore it.
    if (m_warningsToLog)
        return;
    m_warningsToLog = true;
    IWarningSink* previous = SetWarningSink(&m_logWarnings);
    OnExit([previous] { SetWarningSink(previous); });
}

void CApplicationServices::StopScanSupport()
{
    // The exit step comes here again after the application has already stopped the scan support,
    // and then finds nothing to do.
    if (!m_scanSupport)
        return;
    // The global pointer is cleared first, so it does not point to a destroyed object.
    SetScanSupport(nullptr);
    m_scanSupport.reset();
}
