// A door record (a module's global state) is made at build time: no start-up work, and no page
// is touched before the record is used. GCC proves it (constinit); clang cannot with the
// standard library's strings and builds such records at start instead (the fuzz builds).
#pragma once

#if defined(__clang__)
#define DOOR_RECORD
#else
#define DOOR_RECORD constinit
#endif
