/*
 * Generates plain records and their traversal by macro expansion. PY_SERVICE_STRUCTURES names the
 * structures, PY_SERVICE_STRUCTURE turns one name into a struct, and that struct's list is
 * expanded three times: once to declare the members and once in each Visit overload. Member order,
 * visiting order and element names therefore come from one place and cannot drift apart. A visitor
 * must supply Field and CountedArray, and gets the elements one after another in list order.
 */
#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

// The structures of the data-capture web service. Each is described once below as a list of its elements
// in wire order; the C++ record and its Visit (which the message writer and reader walk) are made from that
// list. Strings, binary values and arrays may be absent (nullopt), which is not the same as empty.
namespace QantivoWebServiceApiVersion2
{
using Int = int32_t;
using UInt = uint32_t;
using Long = int64_t;
using Bool = bool;
using Str = std::optional<CUnicodeString>;
using Bin = std::optional<QByteArray>;
template <class T>
using Arr = std::optional<std::vector<T>>;

// F(type, name): one element. A(item, name, countName): an array of structures followed by its count
// element; the count travels but is always the number of items, so the record holds no field for it.
// clang-format off
#define PY_STRUCT_RegistrationProperty(F, A) F(Str, Name) F(Str, Value)
#define PY_STRUCT_RegistrationPropertyDef(F, A) F(Int, Id) F(Str, Name) F(Bool, IsRequired)
#define PY_STRUCT_Project(F, A) F(Int, Id) F(Str, Name) F(Str, Guid) F(Bool, IsTestProject)
#define PY_STRUCT_BatchType(F, A) \
    F(Int, Id) F(Str, Name) F(Str, Description) A(RegistrationPropertyDef, PropertyDefs, PropertyDefsCount)
#define PY_STRUCT_Template(F, A) F(Int, Id) F(Str, Name) F(Int, Version) F(Bool, IsDisabled)
#define PY_STRUCT_ProcessingStage(F, A) F(Int, Id) F(Int, ProjectId) F(Int, BatchTypeId) F(Int, Type) F(Str, Name)
#define PY_STRUCT_ProcessingStageExt(F, A) \
    F(Int, Id) F(Int, ExternalId) F(Int, ProjectId) F(Int, BatchTypeId) F(Int, Type) F(Str, Name)
// Id stands last here, while the other lists that have an Id begin with it. The position is part
// of the wire order.
#define PY_STRUCT_Queue(F, A) \
    F(Str, Name) F(Int, StageType) F(Int, TasksCount) F(Int, UserTasksCount) F(Int, PostponedTaskCount) \
    F(Bool, IsEnabled) F(Int, Id)
#define PY_STRUCT_Batch(F, A) \
    F(Int, Id) F(Str, Name) F(Int, BatchTypeId) F(Int, Priority) F(Str, Description) \
    A(RegistrationProperty, Properties, PropertiesCount)
// Starts with the same elements as Batch but does not reuse its list, so a change to the shared
// elements has to be made in both.
#define PY_STRUCT_DetailedBatch(F, A) \
    F(Int, Id) F(Str, Name) F(Int, BatchTypeId) F(Int, Priority) F(Str, Description) \
    A(RegistrationProperty, Properties, PropertiesCount) F(Long, CreationDate) F(Int, DocumentsCount) \
    F(Int, PagesCount) F(Int, RecognizedSymbolsCount) F(Int, VerificationSymbolsCount) \
    F(Int, UncertainSymbolsCount) F(Int, AssembledDocumentsCount) F(Int, RecognizedDocumentsCount) \
    F(Int, VerifiedDocumentsCount) F(Int, ExportedDocumentsCount) F(Int, StageExternalId)
#define PY_STRUCT_Page(F, A) \
    F(Int, Id) F(Str, SourceFileName) F(Int, SourcePageNumber) F(Str, ErrorText) F(Int, FileVersion)
// The count element is PageCount here and in DocumentEx, but PagesCount in TaskDocument. The
// spelling goes into the message, so the two must not be unified.
#define PY_STRUCT_Document(F, A) \
    F(Int, Id) A(Page, Pages, PageCount) F(Bool, IsProcessed) F(Bool, HasProcessingErrors) \
    F(Bool, HasDocumentErrors) F(Str, ErrorText)
#define PY_STRUCT_DocumentEx(F, A) \
    F(Int, Id) A(Page, Pages, PageCount) F(Bool, IsProcessed) F(Bool, HasProcessingErrors) \
    F(Bool, HasDocumentErrors) F(Str, ErrorText) F(Str, ExternalId) \
    A(RegistrationProperty, Properties, PropertiesCount) F(Int, Priority) F(Int, FileVersion) F(Int, OwnerId)
#define PY_STRUCT_PageEx(F, A) \
    F(Int, Id) F(Str, SourceFileName) F(Int, SourcePageNumber) F(Str, ErrorText) F(Str, ExternalId) \
    F(Str, SourceDetails) F(Int, PreviousPageId)
#define PY_STRUCT_File(F, A) F(Str, Name) F(Bin, Bytes)
// Status is unsigned: it holds values up to 4294967295, and the reader refuses a minus sign in it.
#define PY_STRUCT_Task(F, A) \
    F(Int, Id) F(Int, ProjectId) F(Int, BatchId) F(Int, Priority) F(UInt, Status) F(Long, CreationTime) \
    F(Long, ModificationTime) F(Str, Comment) F(Int, StageType) F(Int, UserId) F(Int, Flags) F(Int, CreatorId) \
    F(Str, BatchName)
// Expands the Task list in place, so an element added to Task also appears here, before
// StageExternalId. The two structs are still unrelated C++ types.
#define PY_STRUCT_TaskExt(F, A) PY_STRUCT_Task(F, A) F(Int, StageExternalId)
#define PY_STRUCT_TaskList(F, A) A(Task, Tasks, TasksCount)
#define PY_STRUCT_TaskListExt(F, A) A(TaskExt, Tasks, TasksCount)
#define PY_STRUCT_TaskPage(F, A) \
    F(Int, PageId) F(Int, UncertainSymbols) F(Int, VerificationSymbols) F(Int, TotalSymbols) F(Str, Comment) \
    F(Str, ImageFileName) F(Str, ImageSourceDetails) F(Int, ImageSourcePageNumber) F(Int, ImageSourceType) \
    F(Int, Flags) F(Int, Version)
#define PY_STRUCT_TaskDocument(F, A) \
    F(Int, BatchId) F(Int, DocumentId) F(Str, TemplateName) F(Int, ProcessingStageType) \
    F(Int, UncertainSymbols) F(Int, VerificationSymbols) F(Int, TotalSymbols) F(Str, Comment) \
    F(Str, ExternalId) F(Int, Priority) F(Bool, HasErrors) F(Bool, HasWarnings) F(Bool, HasAssemblingErrors) \
    F(Int, Flags) A(TaskPage, Pages, PagesCount)
#define PY_STRUCT_TaskDocumentList(F, A) A(TaskDocument, Documents, DocumentsCount)
#define PY_STRUCT_User(F, A) F(Int, Id) F(Str, Name) F(Str, FullName)
#define PY_STRUCT_UserList(F, A) A(User, Users, UsersCount)
#define PY_STRUCT_UserStatistics(F, A) F(Int, BatchesCount) F(Int, DocumentsCount) F(Int, PagesCount)
#define PY_STRUCT_ServerRequest(F, A) F(Int, Id) F(Int, BatchId) F(Int, TaskId) F(Int, SessionId) F(Int, Status)
#define PY_STRUCT_LogRecord(F, A) \
    F(Int, Type) F(Int, SessionId) F(Str, MachineId) F(Int, RoleId) F(Int, TaskId) F(Int, ProjectId) \
    F(Int, BatchId) F(Int, DocumentId) F(Int, PageId) F(Str, Comment) F(Str, Details) F(Long, Time)

// Every structure, items before the structures that hold them.
#define PY_SERVICE_STRUCTURES(S) \
    S(RegistrationProperty) S(RegistrationPropertyDef) S(Project) S(BatchType) S(Template) S(ProcessingStage) \
    S(ProcessingStageExt) S(Queue) S(Batch) S(DetailedBatch) S(Page) S(Document) S(DocumentEx) S(PageEx) \
    S(File) S(Task) S(TaskExt) S(TaskList) S(TaskListExt) S(TaskPage) S(TaskDocument) S(TaskDocumentList) \
    S(User) S(UserList) S(UserStatistics) S(ServerRequest) S(LogRecord)

// The braces zero the member: a new record has 0, false or nullopt in each field, not an
// indeterminate value.
#define PY_SERVICE_FIELD(type, name) type name{};
// The item struct must already be declared at this point, which is why the order in
// PY_SERVICE_STRUCTURES matters. The count name is dropped here and used when visiting.
#define PY_SERVICE_ARRAY(item, name, countName) Arr<item> name;
// Joining u"" to the stringized name gives a UTF-16 literal, so F(Int, Id) becomes
// visitor.Field(u"Id", Id). Renaming a member therefore renames its element in the message.
#define PY_SERVICE_VISIT_FIELD(type, name) visitor.Field(u"" #name, name);
// One call carries both names, so the visitor handles the array and its count together: A(Task,
// Tasks, TasksCount) becomes CountedArray(u"Tasks", u"TasksCount", Tasks).
#define PY_SERVICE_VISIT_ARRAY(item, name, countName) visitor.CountedArray(u"" #name, u"" #countName, name);
// The name is pasted onto PY_STRUCT_ to find the list, so the two must match exactly. The
// non-const Visit hands out members that the visitor can fill; the const one lets a constant
// record be walked by the same statements.
#define PY_SERVICE_STRUCTURE(Name) \
    struct Name \
    { \
        static constexpr const char16_t* TypeName = u"" #Name; \
        PY_STRUCT_##Name(PY_SERVICE_FIELD, PY_SERVICE_ARRAY) \
        template <class V> \
        void Visit(V& visitor) \
        { \
            PY_STRUCT_##Name(PY_SERVICE_VISIT_FIELD, PY_SERVICE_VISIT_ARRAY) \
        } \
        template <class V> \
        void Visit(V& visitor) const \
        { \
            PY_STRUCT_##Name(PY_SERVICE_VISIT_FIELD, PY_SERVICE_VISIT_ARRAY) \
        } \
    };
// A list that is not named in PY_SERVICE_STRUCTURES produces no struct.
PY_SERVICE_STRUCTURES(PY_SERVICE_STRUCTURE)
// clang-format on
} // namespace QantivoWebServiceApiVersion2
