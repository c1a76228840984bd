#pragma once

#include "Support/RecordingWarningSink.h"
#include "Support/RegistrationParamMaker.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/WorkspaceTestSupport.h"

// A batch "Mail" with the documents "Letter" (two pages) and "Invoice" (one page) and a loose page, a batch
// "Other" with the document "Elsewhere", each with values, and a batch type "{T}" with values of its own.
class ItemPropertiesWorkspaceTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        Open();
        mail = NewBatch(QStringLiteral("Mail"));
        letter = NewDocument(mail, QStringLiteral("Letter"));
        NewPage(letter);
        NewPage(letter);
        invoice = NewDocument(mail, QStringLiteral("Invoice"));
        NewPage(invoice);
        loosePage = NewPage(mail);
        other = NewBatch(QStringLiteral("Other"));
        NewDocument(other, QStringLiteral("Elsewhere"));
        mail->RegistrationParameters.Change([&](auto& v) { v.Add(MakeRegParam("Customer", false, false, "ACME")); });
        letter->RegistrationParameters.Change([&](auto& v) { v.Add(MakeRegParam("Sender", false, false, "Bob")); });
        auto* type = new CBatchType;
        type->UID = QStringLiteral("{T}");
        type->Name = QStringLiteral("Invoices");
        type->RegistrationParameters.Add(MakeRegParam("Year", false, false, "2026"));
        type->DocumentRegistrationParameters.Add(MakeRegParam("Number"));
        workspace->BatchTypes.Add(type, true);
    }

    RecordingWarningSink warnings;
    CBatch* mail = nullptr;
    CDocument* letter = nullptr;
    CDocument* invoice = nullptr;
    CPage* loosePage = nullptr;
    CBatch* other = nullptr;
};
