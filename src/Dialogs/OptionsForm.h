#pragma once

#include "Platform/Window/DataExchange.h"

#include <QBoxLayout>
#include <QDialog>
#include <QList>
#include <QWidget>

#include <memory>
#include <vector>

// One part of an options form: it builds its controls, holds the working values the operator edits and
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

// The parts of one form, in order: they load and exchange in that order and save in the reverse one, so
// a part saves only after those behind it did.
class COptionsForm
{
public:
    explicit COptionsForm(QWidget* form) : m_form(form) {}
    // Adds the part with an area for its controls before the last item of the layout.
    void Add(std::unique_ptr<IOptionsControls> controls, QBoxLayout* layout);
    // Loads the records into the controls.
    void Load();
    // Validates every control; false when one is refused (it was shown).
    bool Validate();
    // Commits the values of validated controls to the records.
    void Commit();
    bool Save() { return Validate() && (Commit(), true); }
    void UpdateUI();

private:
    void Exchange(CDataExchange& exchange);

    QWidget* m_form;
    std::vector<std::unique_ptr<IOptionsControls>> m_parts;
};

// A modal dialog over an options form: OK validates and commits, Cancel changes nothing.
class COptionsDialog : public QDialog
{
public:
    COptionsDialog(const CUnicodeString& titleId, QWidget* parent);
    void accept() override;

protected:
    // Adds a part below the others; the constructor of the derived dialog then calls Load.
    void AddPart(std::unique_ptr<IOptionsControls> controls) { m_form.Add(std::move(controls), m_layout); }
    void Load() { m_form.Load(); }

private:
    QBoxLayout* m_layout;
    COptionsForm m_form;
};

// A page of the export options sheet over an options form, committed when the sheet is accepted.
class COptionsPage : public QWidget
{
public:
    COptionsPage(const CUnicodeString& titleId, QWidget* parent = nullptr);
    const CUnicodeString& GetTitle() const { return m_title; }
    bool Validate() { return m_form.Validate(); }
    void Commit() { m_form.Commit(); }

protected:
    void AddPart(std::unique_ptr<IOptionsControls> controls) { m_form.Add(std::move(controls), m_layout); }
    void Load() { m_form.Load(); }

private:
    CUnicodeString m_title;
    QBoxLayout* m_layout;
    COptionsForm m_form;
};
