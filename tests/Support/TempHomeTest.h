#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// Points the XDG variables (and HOME) at a fresh temporary folder for one test, so that no test
// touches the real home and each test starts from an empty application-data folder.
class TempHomeTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The temporary folder itself, and a path inside it.
    QString Root() const;
    QString Path(const QString& relative) const;

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

// Points the XDG variables at a temporary folder for the whole test program (set by the test mains).
void SetUpProcessTempHome();
// Points the XDG variables at a folder that another process made (the second process of a test).
void PointProcessHomeAt(const QString& root);
