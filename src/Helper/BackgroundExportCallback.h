#pragma once

#include "Workspace/WorkspaceCallback.h"

#include <cstdint>
#include <functional>

// How the helper answers a failed network send with no operator to ask: it waits and retries, as often as
// the setting "FailedNetSendTaskRepeatCount" says, "FailedNetSendTaskRepeatDelay" seconds apart; any
// other failure, and the one after the last retry, ends the task.
class CFailedSendRetries
{
public:
    CFailedSendRetries(int32_t count, int32_t delaySeconds);
    static CFailedSendRetries FromSettings();

    // True when the failure is to be retried; the caller waits GetDelayMs() first.
    bool TakeRetry(bool networkError);
    int64_t GetDelayMs() const { return m_delayMs; }

private:
    int32_t m_left;
    int64_t m_delayMs;
};

// The workspace callback of an export in the helper: no progress is shown, failures are answered by the
// retry rule, and every exported item is handed on to be reported to the workstation.
class CBackgroundExportCallback : public IWorkspaceCallback
{
public:
    using TItemReport = std::function<void(int32_t taskId, int32_t itemNumber, bool exported)>;
    // Waits the milliseconds; the helper goes on answering calls meanwhile.
    using TWait = std::function<void(int64_t milliseconds)>;

    CBackgroundExportCallback(CFailedSendRetries retries, TItemReport itemReport, TWait wait);

    int32_t AskOnError(CUnicodeString text, bool networkError) override;
    void OnItemExportStateChanged(int32_t taskId, int32_t itemIndex, bool exported) override;

    void OnItemsRemoving(const CWorkspaceItemArray&) override {}
    void OnItemsAdded(const CWorkspaceItemArray&) override {}
    void OnItemsChanged(const CWorkspaceItemArray&) override {}
    void OnSelectionChanged(const CWorkspaceItemArray&, bool) override {}
    void ShowPage(CPage*) override {}
    void OnActiveBatchChanged() override {}
    bool IsItemExpanded(CWorkspaceItem*) override { return true; }
    bool IsBatchTypeFilterOn() override { return false; }
    bool IsRescanTaskTabActive() override { return false; }
    void ShowProgress(int32_t, int32_t, bool) override {}
    void ShowProgressText(const CUnicodeString&) override {}
    void HideProgress() override {}
    void UpdateViews() override {}
    bool IsBusy() override { return false; }
    void CancelScanning() override {}
    void OnBatchCountChanged() override {}

private:
    CFailedSendRetries m_retries;
    TItemReport m_itemReport;
    TWait m_wait;
};
