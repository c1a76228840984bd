#pragma once

#include "Platform/Window/DataExchange.h"

#include <QDialog>

#include <vector>

class QDialogButtonBox;
class QTabWidget;

// One page of a property sheet: its controls, the exchange of their values with the data it edits, and
// what it does once every page of the sheet has saved.
class CPropertyPage : public QWidget
{
    Q_OBJECT
public:
    CPropertyPage(const QString& title, QWidget* parent = nullptr);

    const QString& GetTitle() const { return m_title; }

    // Names each control and the value it shows (the pass decides the direction).
    virtual void DoDataExchange(CDataExchange& exchange) = 0;
    // After every page of the sheet has saved; false keeps the sheet open.
    virtual bool OnApply() { return true; }
    // Enables and disables the controls after the operator's changes and after loading.
    virtual void UpdateControls() {}

    // Loads the controls, or validates them and, when every value is accepted, saves them.
    bool UpdateData(bool save);
    // Checks the controls' values; false when one was refused (it was shown and focused).
    bool Validate();
    // Copies the controls' values, once validated, into the data.
    void Save();

private:
    QString m_title;
};

// A modal dialog of pages in tabs with OK and Cancel. OK validates every page, then saves every page and
// applies; a page whose values are refused is shown with the control focused and nothing is saved.
// Cancel changes nothing.
class CPropertySheet : public QDialog
{
    Q_OBJECT
public:
    explicit CPropertySheet(const QString& caption, QWidget* parent = nullptr);

    void AddPage(CPropertyPage* page);
    const std::vector<CPropertyPage*>& GetPages() const { return m_pages; }
    CPropertyPage* GetActivePage() const;
    void SetActivePage(CPropertyPage* page);

    // Loads every page's controls: called by the sheet once its pages are added and before it is shown.
    void LoadPages();
    // What OK does; false when a page refused its values.
    bool Apply();

    void accept() override;

protected:
    // Shows the pages without their tab bar and frame (a sheet of one page reads as a plain dialog).
    void HideTabs();
    // What Apply does, over the given pages only.
    bool ApplyPages(const std::vector<CPropertyPage*>& pages);
    QDialogButtonBox* GetButtonBox() const { return m_buttons; }
    // After every page has saved and applied.
    virtual void OnApply() {}

private:
    QTabWidget* m_tabs;
    QDialogButtonBox* m_buttons;
    std::vector<CPropertyPage*> m_pages;
    bool m_tabsHidden = false;
};

// A modal dialog of one page, shown without tabs and loaded at once: OK validates and saves the page,
// Cancel changes nothing. The dialog owns the page.
class CPageDialog : public CPropertySheet
{
    Q_OBJECT
public:
    explicit CPageDialog(CPropertyPage* page, QWidget* parent = nullptr);
};
