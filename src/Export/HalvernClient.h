#pragma once

// The interfaces of the Halvern client, a separate product that is loaded as a plug-in: a shared library
// exporting the C function HalvernClientFactoryName of type THalvernCreateClient. This header is all a
// plug-in needs; it uses no library of this system. Texts are UTF-8. Every operation returns true on
// success; after a failure GetErrorText of the object that failed tells why. Objects are released with
// Release; a text an object returns stays valid until the next call on that object.

#include <cstdint>

class IHalvernObject
{
public:
    virtual void Release() = 0;
    virtual const char* GetErrorText() = 0;

protected:
    ~IHalvernObject() = default;
};

class IHalvernWorkflowList : public IHalvernObject
{
public:
    virtual bool GetCount(int32_t* count) = 0;
    // A workflow's name; null for none.
    virtual bool GetItem(int32_t index, const char** name) = 0;

protected:
    ~IHalvernWorkflowList() = default;
};

class IHalvernJobSettings : public IHalvernObject
{
public:
    virtual bool SetValue(int32_t value) = 0;

protected:
    ~IHalvernJobSettings() = default;
};

class IHalvernJob : public IHalvernObject
{
public:
    virtual bool AddFile(const char* path, const char* text) = 0;
    virtual bool GetDocumentSettings(IHalvernJobSettings** settings) = 0;

protected:
    ~IHalvernJob() = default;
};

class IHalvernClient : public IHalvernObject
{
public:
    virtual bool SetServerLocation(const char* location) = 0;
    virtual bool GetWorkflows(IHalvernWorkflowList** workflows) = 0;
    virtual bool CreateJob(const char* workflow, IHalvernJob** job) = 0;
    // The job stays the caller's; answer receives the server's answer text.
    virtual bool SubmitJob(IHalvernJob* job, const char* workflow, const char** answer) = 0;

protected:
    ~IHalvernClient() = default;
};

// The version of these interfaces; a plug-in built for another one returns null.
constexpr int32_t HalvernClientInterfaceVersion = 1;
inline constexpr const char* HalvernClientFactoryName = "HalvernCreateClient";
extern "C" typedef IHalvernClient* (*THalvernCreateClient)(int32_t interfaceVersion);
