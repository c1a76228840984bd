// A Halvern client for the tests. The server location is a folder: the client lists the workflows named
// in its file "workflows.txt", one a line, and appends every call that makes up a job to its file
// "journal.txt", one line each ("CreateJob <workflow>", "SetValue <n>", "AddFile <path>|<text>",
// "SubmitJob <workflow>"). A location that is no folder fails; so does submitting to the workflow "Refuse".
#include "Export/HalvernClient.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Gives each interface its lifetime and error handling. Objects are created with new and handed
// out as plain interface pointers; whoever receives one ends it with Release and must not use it
// afterwards.
template <class Interface>
class CObject : public Interface
{
public:
    // Release deletes through this base, so the destructor must be virtual for the members of the
    // derived classes to be destroyed.
    virtual ~CObject() = default;
    void Release() override { delete this; }
    // The text belongs to the object: the pointer holds until the next failure or Release. A later
    // success does not clear it.
    const char* GetErrorText() override { return m_error.c_str(); }

protected:
    // Returns false so that a method can store its text and leave in one statement.
    bool Fail(const std::string& text)
    {
        m_error = text;
        return false;
    }

private:
    std::string m_error;
};

// Writes straight into the lines of its job, which keeps settings and files in the order of the
// calls. The job must therefore outlive the settings object while values are set.
class CSettings : public CObject<IHalvernJobSettings>
{
public:
    explicit CSettings(std::vector<std::string>& lines) : m_lines(lines) {}
    bool SetValue(int32_t value) override
    {
        m_lines.push_back("SetValue " + std::to_string(value));
        return true;
    }

private:
    std::vector<std::string>& m_lines;
};

// Collects its lines in memory; they reach the journal only when the client accepts the job.
class CJob : public CObject<IHalvernJob>
{
public:
    bool AddFile(const char* path, const char* text) override
    {
        // The file must already exist when it is added, so a path that was never written fails
        // here and not at submission.
        if (!std::filesystem::is_regular_file(path))
            return Fail(std::string("no file ") + path);
        lines.push_back(std::string("AddFile ") + path + "|" + text);
        return true;
    }
    // Each call creates another settings object, which the caller has to release.
    bool GetDocumentSettings(IHalvernJobSettings** settings) override
    {
        *settings = new CSettings(lines);
        return true;
    }

    std::vector<std::string> lines;
};

class CWorkflows : public CObject<IHalvernWorkflowList>
{
public:
    explicit CWorkflows(std::vector<std::string> names) : m_names(std::move(names)) {}
    bool GetCount(int32_t* count) override
    {
        *count = int32_t(m_names.size());
        return true;
    }
    // The name stays owned by the list and is valid until the list is released. With two names,
    // indexes 0 and 1 succeed and 2 fails.
    bool GetItem(int32_t index, const char** name) override
    {
        if (index < 0 || size_t(index) >= m_names.size())
            return Fail("no such workflow");
        *name = m_names[size_t(index)].c_str();
        return true;
    }

private:
    std::vector<std::string> m_names;
};

// The location has to be set first, since both the workflow list and the journal are found through
// it. A refused location leaves the earlier one in place.
class CClient : public CObject<IHalvernClient>
{
public:
    bool SetServerLocation(const char* location) override
    {
        if (!std::filesystem::is_directory(location))
            return Fail(std::string("The Halvern server ") + location + " cannot be reached.");
        m_location = location;
        return true;
    }
    bool GetWorkflows(IHalvernWorkflowList** workflows) override
    {
        // If the file is missing, the loop ends at once and the caller gets an empty list, not a
        // failure.
        std::ifstream file(m_location / "workflows.txt");
        std::vector<std::string> names;
        for (std::string line; std::getline(file, line);)
            names.push_back(line);
        *workflows = new CWorkflows(std::move(names));
        return true;
    }
    // Accepts any workflow name; a refusal comes only at submission.
    bool CreateJob(const char* workflow, IHalvernJob** job) override
    {
        auto* created = new CJob;
        created->lines.push_back(std::string("CreateJob ") + workflow);
        *job = created;
        return true;
    }
    bool SubmitJob(IHalvernJob* job, const char* workflow, const char** answer) override
    {
        // Checked before the journal is opened, so a refused job leaves no line and no empty file.
        if (std::string(workflow) == "Refuse")
            return Fail("The workflow Refuse takes no jobs.");
        std::ofstream journal(m_location / "journal.txt", std::ios::app);
        // The cast relies on the job having come from CreateJob of this library. The job is only
        // read here and remains the caller's to release.
        for (const std::string& line : static_cast<CJob*>(job)->lines)
            journal << line << '\n';
        journal << "SubmitJob " << workflow << '\n';
        // Kept in a member so that the returned pointer stays valid after the call.
        m_answer = "accepted";
        *answer = m_answer.c_str();
        return true;
    }

private:
    std::filesystem::path m_location;
    std::string m_answer;
};
} // namespace

// C linkage and default visibility let the function be found in the shared library by its plain
// name. Another interface version gets a null pointer instead of a client.
extern "C" __attribute__((visibility("default"))) IHalvernClient* HalvernCreateClient(int32_t interfaceVersion)
{
    return interfaceVersion == HalvernClientInterfaceVersion ? new CClient : nullptr;
}
