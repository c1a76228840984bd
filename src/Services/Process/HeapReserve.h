#pragma once

// Gives the main heap a working space of a few hundred megabytes, advised for huge pages, before the
// program builds its objects: a large workspace then costs a few hundred faults to read instead of one for
// every 4 KB it touches. Blocks up to 32 MB are then kept on the heap, and freed space at its top is kept
// up to the reserve's size, the sizes glibc settles on by itself once a program frees large blocks. Does
// nothing where the heap does not grow by the program break (another allocator), and nothing more when
// called again. Called before the program builds its objects: first thing in each executable's main.
void ReserveHugePageHeap();
