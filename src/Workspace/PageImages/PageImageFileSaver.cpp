/*
 * Keeps a pointer to the registered saver without owning it; register one before fetching it.
 */
#include "Workspace/PageImages/PageImageFileSaver.h"

#include "Platform/Objects/Exceptions.h"

namespace
{
IPageImageFileSaver* g_saver = nullptr;
} // namespace

void SetPageImageFileSaver(IPageImageFileSaver* saver)
{
    g_saver = saver;
}

IPageImageFileSaver& GetPageImageFileSaver()
{
    PY_ASSERT(g_saver);
    return *g_saver;
}
