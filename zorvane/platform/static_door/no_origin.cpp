// Linked into the statically linked door only (CMakeLists.txt), ahead of the C library.
//
// At start the static C library asks the kernel for the program's own path (readlink of
// /proc/self/exe), only so that a shared library loaded later could name its directory as
// $ORIGIN in a search path. In a new process that one call costs about 20 µs, the kernel
// making the process's /proc entries for it: the largest single item of the door's start.
// The door loads no library through such a path, so the C library's look-up is replaced by
// the answer it gives when the path cannot be learnt ((char *) -1: no origin). In a dynamic
// build the loader's own look-up stays and this file is not linked.
extern "C" const char* _dl_get_origin() { return reinterpret_cast<const char*>(-1); }
