/*
 * Builds sample batch types and turns types and lists into forms that tests can compare.
 * NonDefaultBatchType fills a type that WrittenText serializes and XmlText prints as one raw
 * string, so a round trip can be checked by comparing text. The list helpers work on CBatchTypes:
 * one collects the operator's names, another saves a list and loads it into a fresh one. The
 * functions are inline because several test sources may include this header.
 */
#pragma once

#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypes.h"
#include "Workspace/FakeBatchTypesHost.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <sstream>
#include <string>

// A new batch type of the name and identifier, for a list to own.
inline CBatchType* NewType(const QString& name, const QString& uid = {})
{
    auto* type = new CBatchType;
    type->Name = name;
    type->UID = uid;
    return type;
}

// A batch type whose every option group is away from its defaults.
inline CBatchType NonDefaultBatchType(const QString& name = QStringLiteral("Invoices"))
{
    CBatchType type;
    type.UID = QStringLiteral("5b0c2f1e-7a43-4d8e-9c21-0f1e2d3c4b5a");
    type.Name = name;
    // The double space and the line break are deliberate sample content: both must survive writing
    // and reading.
    type.Description = QStringLiteral("Incoming  invoices\nof the north office");

    type.ScanSource.ScanID = 12;
    type.ScanSource.SourceType = ScanSourceType::Twain;
    type.ScanSource.SourceName = QStringLiteral("SANE test:0");
    type.ScanSource.ShowOptionsBeforeScanning = true;
    type.ScanSource.ScanUIType = ScanUI::Native;

    CSeparationOptions& s = type.Separation;
    s.BatchNamingSchema = QStringLiteral("<D>-<N>");
    s.BatchPriority = 4;
    s.BatchSeparationType = BatchSeparation::Event;
    s.PagesInBatchCount = 50;
    s.BatchSeparationEvent = BatchSeparationOn::EmptyFeeder;
    s.DocumentNamingSchema = QStringLiteral("Doc <V>");
    // Zero is a real priority and differs from the default of 2, so it must not be mistaken for an
    // unset value.
    s.DocumentPriority = 0;
    s.DocSeparationType = DocSeparation::Event;
    s.PagesInDocCount = 3;
    s.DocSeparationEvent = DocSeparationOn::PatchCode;
    s.DeleteSeparationPages = true;
    // The top bit is set, so the value does not fit a signed 32-bit number and shows whether the
    // reader keeps it unsigned.
    s.BarcodeType = 0x80000001u;
    s.BarcodeValue = QStringLiteral("SEP");
    // Filled by position, so reordering the struct's fields would silently change the sample.
    // MaxBlacknessPercentage becomes 0, which differs from its default of -1 and has to be
    // written.
    s.EmptyPageDetection = {false, 10, 11, 12, 13, 0, 5, 2, 0};

    type.ImageProcessing = {true, true, true, true, true, ImageRotation::CounterClockwise, true};
    type.ExportType = ExportDestination::Script;
    type.ExportOptions.ToFolder.Path = QStringLiteral("/srv/export");
    type.ExportOptions.ToFTP.Password = QStringLiteral("secret");
    type.ExportOptions.ToQantivo.BatchTypeID = 9;
    type.ExportOptions.ToHalvern.Workflow = QStringLiteral("Mail");
    type.ExportOptions.ByScript.Script = QStringLiteral("Export();");
    type.UseTypeExportOptions = true;

    CRegistrationParam param;
    param.Name = QStringLiteral("Branch");
    param.Type = 1;
    param.Value = QStringLiteral("North");
    param.PossibleValues = {QStringLiteral("North"), QStringLiteral("South")};
    param.Comment = QStringLiteral("office");
    param.IsRequired = true;
    type.RegistrationParameters.Add(param);
    // The same object is changed and added again, so Sender keeps Branch's type, value, choices
    // and comment and is read-only in addition.
    param.Name = QStringLiteral("Sender");
    param.IsReadOnly = true;
    type.DocumentRegistrationParameters.Add(param);

    type.PageSizeChecking = {true, 150, 300, true, 1000, 2000, true, 1200, 3000};

    // A new type already has the global module at index 0. It is filled in place, and the script
    // added below lands at index 1.
    type.Scripts[0].Script = QStringLiteral("var shared = 1;");
    CBatchTypeScript script;
    script.Name = QStringLiteral("Stamp");
    script.Script = QStringLiteral("Stamp()");
    script.Language = 1;
    // Reads back as ScriptEvent::OnPageAdded.
    script.Event = 4;
    type.Scripts.Add(script);

    type.ScriptToolbar.BitmapID = 7;
    type.ScriptToolbar.Buttons.Add({QStringLiteral("Stamp"), 0});
    // The row of dashes marks a separator, not a script of that name.
    type.ScriptToolbar.Buttons.Add({QStringLiteral("<---------->"), -1});
    return type;
}

// Raw format adds no indentation or line breaks, so the result can be compared with a literal
// character by character.
inline std::string XmlText(pugi::xml_node node)
{
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

// The type written into a new element named "Type".
inline std::string WrittenText(CBatchType type)
{
    pugi::xml_document document;
    pugi::xml_node element = document.append_child("Type");
    // Serialize works in both directions: false writes, true reads into the type. The type is
    // taken by value so that callers can pass a const one.
    type.Serialize(element, false);
    return XmlText(element);
}

// The names of the operator's types (from entry 1), in list order.
inline QStringList OperatorBatchTypeNames(const CBatchTypes& list)
{
    QStringList names;
    for (int32_t i = 1; i < list.Types.GetSize(); ++i)
        names << list.Types[i]->Name;
    return names;
}

// Registration-parameter definitions of those names, with their defaults.
inline CRegistrationParams RegParamsNamed(std::initializer_list<QString> names)
{
    CRegistrationParams list;
    for (const QString& name : names) {
        CRegistrationParam parameter;
        parameter.Name = name;
        list.Add(parameter);
    }
    return list;
}

// Saves the list to the file and gives back the type of the identifier as a fresh list reads it.
inline CBatchType SaveAndReread(CBatchTypes& list, const QString& path, const CUnicodeString& uid)
{
    // No selection is given, so the whole list is saved, unlike an export of chosen types.
    list.Save(path, nullptr, {}, true);
    // Declared before the list that refers to it, so that it is destroyed after it.
    CFakeBatchTypesHost host;
    CBatchTypes reread(host);
    EXPECT_TRUE(reread.Load(path));
    const CBatchType* back = reread.FindByUID(uid);
    EXPECT_NE(back, nullptr);
    // The pointer leads into the local list, which ends with this function, so a copy is returned.
    // A missing type is recorded as a failure and gives a default type, which lets the calling
    // test continue without a null pointer.
    return back ? *back : CBatchType();
}
