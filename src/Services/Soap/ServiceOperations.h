/*
 * Generates the request and response records of the web service, and the Visit methods that walk
 * their elements, from a single table. The table macro receives the names of six other macros: the
 * first is applied to each row, the rest to the elements inside it, so each expansion gives the
 * same rows another meaning. One expansion here declares the records, a second defines the request
 * Visit methods and a third the response ones; the proxy class expands the table once more for its
 * methods. A change to a row therefore changes the C++ members, the proxy and the order and names
 * of the visited elements together.
 */
#pragma once

#include "Services/Soap/ServiceStructures.h"

// The operations of the data-capture web service, in interface order, each as its request elements and its
// answer elements in wire order. P(type, name): a request element; PA(item, name): a request array (its
// count is not sent). R(type): the answer's "return"; O(type, name): another answer element; OA(item, name):
// an answer array. For each operation <Op> the records <Op>Request and <Op>Response are made from here.
#define PY_SERVICE_OPERATIONS(OP, P, PA, R, O, OA)                                                                     \
    OP(OpenSession, , R(Int))                                                                                          \
    OP(OpenSessionEx, P(Int, roleType) P(Int, stationType), R(Int))                                                    \
    OP(GetProjects, , OA(Project, projects))                                                                           \
    OP(GetProjectsForUser, P(Int, userId) P(Int, roleType), OA(Project, projects))                                     \
    OP(GetProcessingStages, P(Int, projectId) P(Int, batchTypeId) P(Int, stageType) P(Str, stageName),                 \
       OA(ProcessingStage, stages))                                                                                    \
    OP(GetProcessingStagesExt, P(Int, projectId) P(Int, batchTypeId) P(Int, stageType) P(Str, stageName),              \
       OA(ProcessingStageExt, stagesExt))                                                                              \
    OP(GetTemplates, P(Int, projectId), OA(Template, templates))                                                       \
    OP(GetBatchTypeTemplates, P(Int, projectId) P(Int, batchTypeId), OA(Int, templateIds))                             \
    OP(CloseSession, P(Int, sessionId), )                                                                              \
    OP(OpenProject, P(Int, sessionId) P(Str, projectNameOrGuid), R(Int))                                               \
    OP(CloseProject, P(Int, sessionId) P(Int, projectId), )                                                            \
    OP(GetBatchTypes, P(Int, projectId), OA(BatchType, batchTypes))                                                    \
    OP(AddNewBatch, P(Int, sessionId) P(Int, projectId) P(Batch, batch), R(Int))                                       \
    OP(DeleteBatch, P(Int, sessionId) P(Int, batchId), R(Bool))                                                        \
    OP(AddNewImage, P(Int, sessionId) P(Int, batchId) P(File, file), )                                                 \
    OP(AddNewDocument, P(Int, sessionId) P(Int, batchId) P(File, file), R(Int))                                        \
    OP(AddNewEmptyDocument, P(Int, sessionId) P(Int, batchId), R(Int))                                                 \
    OP(AddNewPage, P(Int, sessionId) P(Int, documentId) P(File, file), R(Int))                                         \
    OP(ProcessBatch, P(Int, sessionId) P(Int, batchId), )                                                              \
    OP(GetBatchPercentCompleted, P(Int, batchId), R(Int))                                                              \
    OP(GetDocuments, P(Int, batchId), OA(Document, documents))                                                         \
    OP(GetDocumentResultsList, P(Int, documentId), OA(Str, fileNames))                                                 \
    OP(LoadDocumentResult, P(Int, documentId) P(Str, fileName), R(File))                                               \
    OP(IsSessionExists, P(Int, sessionId), R(Bool))                                                                    \
    OP(GetBatchType, P(Int, batchTypeId), R(BatchType))                                                                \
    OP(GetBatches, P(Int, projectId), OA(Batch, batches))                                                              \
    OP(GetBatch, P(Int, batchId), R(Batch))                                                                            \
    OP(GetDetailedBatches, P(Int, projectId) P(Int, userId) P(Bool, onlyPrivateBatches),                               \
       OA(DetailedBatch, detailedBatches))                                                                             \
    OP(GetDetailedBatch, P(Int, batchId), R(DetailedBatch))                                                            \
    OP(UpdateBatch, P(Int, sessionId) P(Batch, batch), )                                                               \
    OP(OpenBatch, P(Int, sessionId) P(Int, batchId), R(Bool))                                                          \
    OP(CloseBatch, P(Int, sessionId) P(Int, batchId), )                                                                \
    OP(GetDocument, P(Int, batchId) P(Int, documentId), R(DocumentEx))                                                 \
    OP(DeletePage, P(Int, sessionId) P(Int, batchId) P(Int, documentId) P(Int, pageId), R(Bool))                       \
    OP(DeleteDocument, P(Int, sessionId) P(Int, batchId) P(Int, documentId), R(Bool))                                  \
    OP(AddNewDocumentEx,                                                                                               \
       P(Int, sessionId) P(Int, batchId) P(DocumentEx, document) P(File, file)                                         \
           P(Bool, excludeFromAutomaticAssembling),                                                                    \
       R(Int))                                                                                                         \
    OP(AddNewPageEx, P(Int, sessionId) P(Int, batchId) P(Int, documentId) P(PageEx, page) P(File, file), R(Int))       \
    OP(ReplacePageImage, P(Int, sessionId) P(Int, documentId) P(Int, pageId) P(File, file), )                          \
    OP(SetDocumentProperties,                                                                                          \
       P(Int, sessionId) P(Int, batchId) P(Int, documentId) PA(RegistrationProperty, properties), )                    \
    OP(LoadCustomFile, P(Str, fileName), R(File))                                                                      \
    OP(SaveCustomFile, P(Int, sessionId) P(File, file), )                                                              \
    OP(RemoveCustomFile, P(Int, sessionId) P(Str, fileName), )                                                         \
    OP(GetCustomFileNames, , OA(Str, fileNames))                                                                       \
    OP(LoadAttachment,                                                                                                 \
       P(Int, sessionId) P(Int, type) P(Int, objectId) P(Int, batchId) P(Int, projectId) P(Str, fileName), R(File))    \
    OP(SaveAttachment,                                                                                                 \
       P(Int, sessionId) P(Int, type) P(Int, objectId) P(Int, batchId) P(Int, projectId) P(File, file), )              \
    OP(RemoveAttachment,                                                                                               \
       P(Int, sessionId) P(Int, type) P(Int, objectId) P(Int, batchId) P(Int, projectId) P(Str, fileName), )           \
    OP(GetAttachmentNames, P(Int, type) P(Int, objectId) P(Int, batchId) P(Int, projectId), OA(Str, fileNames))        \
    OP(WriteToLog, P(Long, clientTime) PA(LogRecord, records), )                                                       \
    OP(GetAvailableTasks, P(Int, sessionId) P(Int, projectId) P(Int, processingStage), R(TaskList))                    \
    OP(GetAvailableTasksByStageId, P(Int, sessionId) P(Int, projectId) PA(Int, stageIds), R(TaskList))                 \
    OP(GetTaskInfo, P(Int, taskId), R(Task))                                                                           \
    OP(GetTaskInfoExt, P(Int, taskId), R(TaskExt))                                                                     \
    OP(CreateTask,                                                                                                     \
       P(Int, sessionId) P(Int, stageExternalId) P(Int, priority) P(Str, comment) P(Int, userId) PA(Int, docIds)       \
           P(Bool, setAsCurrentTask),                                                                                  \
       R(Int))                                                                                                         \
    OP(OpenTask, P(Int, sessionId) P(Int, taskId), R(Bool))                                                            \
    OP(GetTask, P(Int, sessionId) P(Int, projectId) P(Int, stageType) P(Bool, onlyPreprocessedTasks), R(Int))          \
    OP(GetTaskByStageId, P(Int, sessionId) P(Int, projectId) PA(Int, stageIds) P(Bool, onlyPreprocessedTasks), R(Int)) \
    OP(GetCurrentTask, P(Int, sessionId), R(Int))                                                                      \
    OP(GetTaskDocuments, P(Int, taskId), R(TaskDocumentList))                                                          \
    OP(CloseTask, P(Int, sessionId) P(Int, taskId), )                                                                  \
    OP(CloseTaskEx, P(Int, sessionId) P(Int, taskId) P(Int, stageType), )                                              \
    OP(CancelTask, P(Int, sessionId) P(Int, taskId), )                                                                 \
    OP(PostponeTask, P(Int, sessionId) P(Int, taskId) P(Str, comment), )                                               \
    OP(GetPostponedTasks, P(Int, sessionId) P(Int, projectId) P(Int, processingStage), R(TaskList))                    \
    OP(SendTaskToException, P(Int, sessionId) P(Int, taskId) P(Str, comment) P(Bool, needPostprocessing), )            \
    OP(SendTask, P(Int, sessionId) P(Int, taskId) P(Int, stageId) P(Str, comment), )                                   \
    OP(HasRightsForBatchType, P(Int, sessionId) P(Int, projectId) P(Int, batchTypeId) P(Int, roleType), R(Bool))       \
    OP(GetSettingValue, P(Int, userId) P(Int, projectId) P(Int, batchTypeId) P(Str, settingName), R(Str))              \
    OP(SetSettingValue,                                                                                                \
       P(Int, userId) P(Int, projectId) P(Int, batchTypeId) P(Str, settingName) P(Str, settingValue), )                \
    OP(FindUser, P(Str, userLogin), O(Int, userId))                                                                    \
    OP(AddUserIfNotExist, , O(Int, userId))                                                                            \
    OP(GetUser, P(Int, userId), R(Bool) O(User, user))                                                                 \
    OP(GetUsers, , R(UserList))                                                                                        \
    OP(CreateRequest, P(ServerRequest, request), R(Int))                                                               \
    OP(DeleteRequest, P(Int, requestId) P(Int, sessionId), )                                                           \
    OP(GetRequestStatus, P(Int, requestId), R(Int))                                                                    \
    OP(SetRequestStatus, P(Int, requestId) P(Int, status), )                                                           \
    OP(GetRequests, P(Int, batchId) P(Int, taskId) P(Int, sessionId), OA(ServerRequest, requests))                     \
    OP(GetAvailableQueues, P(Int, sessionId) P(Int, projectId), OA(Queue, queueInfo))                                  \
    OP(AddNewBatchExt, P(Int, sessionId) P(Int, projectId) P(Batch, batch) P(Int, ownerId), R(Int))                    \
    OP(GetBatchesExt, P(Int, projectId) P(Int, sessionId) P(Bool, onlyPrivateBatches), OA(Batch, batches))             \
    OP(GetTaskExt,                                                                                                     \
       P(Int, sessionId) P(Int, projectId) P(Int, stageType) P(Bool, onlyPreprocessedTasks)                            \
           P(Bool, onlyPrivateBatches),                                                                                \
       R(Int))                                                                                                         \
    OP(GetTaskByStageIdExt,                                                                                            \
       P(Int, sessionId) P(Int, projectId) PA(Int, stageIds) P(Bool, onlyPreprocessedTasks)                            \
           P(Bool, onlyPrivateBatches),                                                                                \
       R(Int))                                                                                                         \
    OP(GetAvailableTasksExt, P(Int, sessionId) P(Int, projectId) P(Int, processingStage) P(Bool, onlyPrivateBatches),  \
       R(TaskListExt))                                                                                                 \
    OP(GetAvailableTasksByStageIdExt,                                                                                  \
       P(Int, sessionId) P(Int, projectId) PA(Int, stageIds) P(Bool, onlyPrivateBatches), R(TaskListExt))              \
    OP(GetUserStatistics, P(Int, userId) P(Long, fromDate) P(Long, toDate), O(UserStatistics, userStat))

namespace QantivoWebServiceApiVersion2
{
// Serves both P and O when the records are declared, so request elements and named answer elements
// become members in the same way: P(Int, sessionId) turns into "Int sessionId{};". The braces
// value-initialize the member, so one of a built-in type starts at zero or false instead of an
// indeterminate value, and a request whose caller leaves a field unset still has a defined
// content. The semicolon belongs to the macro, because the elements of a row follow each other
// with nothing but blanks between them.
#define PY_OP_FIELD(type, name) type name{};
// Serves both PA and OA: PA(Int, stageIds) turns into "Arr<Int> stageIds;". The first argument is
// the type of one item, not of the whole member, so a row names Int or Project and never the array
// type itself. Like the other element types, the item type is looked up in the namespace in which
// the table is expanded, which is why the expansions stand inside QantivoWebServiceApiVersion2.
#define PY_OP_ARRAY(item, name) Arr<item> name;
// The member is called Return with a capital because "return" is a keyword; PY_OP_VISIT_RETURN
// supplies the wire name separately. The spelling matters outside this header too:
// AnswerCarriesFile in the proxy looks for a member of exactly this name and compares its type
// with File. If it were renamed, that test would quietly yield false and the answers of
// LoadDocumentResult, LoadCustomFile and LoadAttachment would fall under PlainAnswerMaxSize. A row
// can hold one R at most, since a second would declare the member twice.
#define PY_OP_RETURN(type) type Return{};
// The name in the table is also the name on the wire: # makes a literal of it and the empty u"" in
// front turns the joined literal into UTF-16, so P(Int, taskId) gives visitor.Field(u"taskId",
// taskId). Renaming an element in a row thus changes the message and not just the C++ member. The
// type is not passed on; the visitor has to tell it from the member it receives. No element may be
// called "visitor", because inside Visit the parameter would hide the member.
#define PY_OP_VISIT_FIELD(type, name) visitor.Field(u"" #name, name);
// Calls Array where a single element calls Field, so the visitor learns from the call that it has
// a list: OA(Str, fileNames) gives visitor.Array(u"fileNames", fileNames). A visitor type used
// with these records needs both methods as soon as a row it visits has both sorts of element, as
// CreateTask does with docIds among its plain fields. The item type is dropped here, as the
// member's own type holds it.
#define PY_OP_VISIT_ARRAY(item, name) visitor.Array(u"" #name, name);
// R has no name argument, so the wire name is written out here and is the same for every operation
// that has an R. Its place in the row still counts: GetUser has R(Bool) O(User, user), so Visit
// passes "return" first and "user" second.
#define PY_OP_VISIT_RETURN(type) visitor.Field(u"return", Return);
// Blanks out the elements that a given expansion has no use for. It is variadic because it stands
// in for R, which has one argument, as well as for P, PA, O and OA, which have two. It has to stay
// defined after this header: the proxy class passes it for all five element macros, since its
// methods need only the operation name.
#define PY_OP_NOTHING(...)
// Makes the two records of one row. OpenTask gives OpenTaskRequest with sessionId, taskId and
// OperationName u"OpenTask", which the proxy sends as the SOAP action, and OpenTaskResponse with
// Return and ElementName u"OpenTaskResponse". The in and out arguments may be empty, as for
// GetUsers and CloseTask; the record then has no elements but still a Visit. Elements within one
// argument must not be separated by commas, as a comma would start the next argument. Request's
// Visit is const because a request is only read, while the response's is not, so that a visitor
// can fill the members.
#define PY_OP_RECORDS(Name, in, out)                                         \
    struct Name##Request                                                     \
    {                                                                        \
        static constexpr const char16_t* OperationName = u"" #Name;          \
        in template <class V>                                                \
        void Visit(V& visitor) const;                                        \
    };                                                                       \
    struct Name##Response                                                    \
    {                                                                        \
        static constexpr const char16_t* ElementName = u"" #Name "Response"; \
        out template <class V>                                               \
        void Visit(V& visitor);                                              \
    };
// The element macros go in the order P, PA, R, O, OA, so a swapped pair would change what the rows
// mean. Here in and out expand to member declarations, and one expansion can give them only one
// meaning; that is why Visit is merely declared now and gets its body from the expansions below,
// which turn the same elements into visitor calls. Those must come after this one, since they
// define members of the records. GetUser, for instance, first yields a response with "Bool
// Return{};" and "User user{};", and later the two Field calls for them. As templates, the bodies
// may stand in a header that several sources include.
PY_SERVICE_OPERATIONS(PY_OP_RECORDS, PY_OP_FIELD, PY_OP_ARRAY, PY_OP_RETURN, PY_OP_FIELD, PY_OP_ARRAY)

#define PY_OP_REQUEST_VISIT(Name, in, out)                       \
    template <class V>                                           \
    void Name##Request::Visit([[maybe_unused]] V& visitor) const \
    {                                                            \
        in                                                       \
    }
PY_SERVICE_OPERATIONS(PY_OP_REQUEST_VISIT, PY_OP_VISIT_FIELD, PY_OP_VISIT_ARRAY, PY_OP_NOTHING, PY_OP_NOTHING,
                      PY_OP_NOTHING)

#define PY_OP_RESPONSE_VISIT(Name, in, out)                 \
    template <class V>                                      \
    void Name##Response::Visit([[maybe_unused]] V& visitor) \
    {                                                       \
        out                                                 \
    }
PY_SERVICE_OPERATIONS(PY_OP_RESPONSE_VISIT, PY_OP_NOTHING, PY_OP_NOTHING, PY_OP_VISIT_RETURN, PY_OP_VISIT_FIELD,
                      PY_OP_VISIT_ARRAY)
} // namespace QantivoWebServiceApiVersion2
