#pragma once

#include <cstdint>

// The files that the writers of page files leave under temporary names when the program ends in the middle
// of a write (killed, or the power cut): a safe write's new file beside a page file, and a preview written
// under its temporary name. Nothing else names them, and nothing else removes them.
namespace LeftoverFiles
{
// Removes them from the folders of the page images and their previews and gives how many went. Only for a
// start, before anything of the workspace writes there: a file of this process in the making has the same
// kind of name.
int32_t RemoveAll();
} // namespace LeftoverFiles
