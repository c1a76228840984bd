#pragma once

#include "Platform/Window/PropertySheet.h"

#include <QWidget>

#include <memory>
#include <vector>

class QBoxLayout;

// One part of an options page: it builds its controls, holds the working values the operator edits and
// commits them to its record only in SaveData.
class IOptionsControls
{
public:
    virtual ~IOptionsControls() = default;
    // Makes the controls inside the form and lays them out in the given widget.
    virtual void CreateControls(QWidget* form, QWidget* area) = 0;
    // Copies the record into the working values.
    virtual void LoadData() = 0;
    virtual void DoDataExchange(CDataExchange& exchange) = 0;
    // Copies the working values into the record.
    virtual void SaveData() = 0;
    // Shows, hides, enables and disables controls for the current choices.
    virtual void DoUpdateUI() = 0;
};

// A property page made of parts, in order: they load and exchange in that order and commit in the
// reverse one when the sheet applies, so a part commits only after those behind it did.
class COptionsPage : public CPropertyPage
{
    Q_OBJECT
public:
    explicit COptionsPage(const CUnicodeString& titleId, QWidget* parent = nullptr);

    // Adds the part below the others; the page is then loaded once with Load.
    void AddPart(std::unique_ptr<IOptionsControls> controls);
    // Copies the records into the working values and those into the controls.
    void Load();

    void DoDataExchange(CDataExchange& exchange) override;
    bool OnApply() override;
    void UpdateControls() override;

private:
    QBoxLayout* m_layout;
    std::vector<std::unique_ptr<IOptionsControls>> m_parts;
};

// A modal dialog of one options page without tabs: OK validates and commits, Cancel changes nothing.
class COptionsDialog : public CPropertySheet
{
    Q_OBJECT
public:
    COptionsDialog(const CUnicodeString& titleId, QWidget* parent);

protected:
    // Adds a part below the others; the constructor of the derived dialog then calls Load.
    void AddPart(std::unique_ptr<IOptionsControls> controls) { m_page->AddPart(std::move(controls)); }
    void Load() { m_page->Load(); }

private:
    COptionsPage* m_page;
};
