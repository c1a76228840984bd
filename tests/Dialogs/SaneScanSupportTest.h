/*
 * Base fixture for tests that scan through SANE's test device; it prepares the configuration and
 * classes, then builds a new scan support for each test.
 */
#pragma once

#include "Platform/Image/ImageClasses.h"
#include "ScanSupport/ScanSupport.h"
#include "Support/SaneTestDevice.h"
#include "Support/TempHomeTest.h"

#include <memory>

// A scan support over SANE's test device, as the scan dialogs use it.
class SaneScanSupportTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        SaneTestDevice::UseTreeSaneConfiguration();
        Image::RegisterImageClasses();
        SaneTestDevice::RegisterScannerClassesWithPageHook();
        m_scanSupport = std::make_unique<CScanSupport>(nullptr);
    }
    void TearDown() override
    {
        // The hook is cleared first, so none is left in place when the scan support is destroyed.
        SaneTestDevice::SetPageHook({});
        m_scanSupport.reset();
        TempHomeTest::TearDown();
    }

    std::unique_ptr<CScanSupport> m_scanSupport;
};
