/* Placement for the static door (added to the linker's default script): the code and tables a
   call does not reach before its first game lie after everything else, so the pages a call
   touches lie together and the kernel maps in (64 KiB at a time) little that stays unused.
   What moves: the database engine (the ledger opens it at the first game), the subcommands
   (init, check, report and the files init writes), the name service the checks' user names
   come through, the threads only the engine could start, and the math library's variants for
   other processors (the variant picked at start-up is only called from the engine's SQL
   functions; the picking code itself stays with the rest). Only the functions of the
   subcommands' own namespace move: shared inline and template code stays where the callers
   that run at every call find it. */
SECTIONS
{
  .text.cold :
  {
    *libsqlite3.a:*(.text .text.*)
    *libkairon_game.a:door_setup.cpp.o(.text._ZN6kairon* .text.unlikely._ZN6kairon*)
    *libkairon_game.a:setup_check.cpp.o(.text._ZN6kairon* .text.unlikely._ZN6kairon*)
    *libkairon_game.a:report.cpp.o(.text._ZN6kairon* .text.unlikely._ZN6kairon*)
    *libkairon_game.a:door_files.cpp.o(.text._ZN6kairon* .text.unlikely._ZN6kairon*)
    *libzorvane_platform.a:setup_files.cpp.o(.text._ZN7zorvane8platform* .text.unlikely._ZN7zorvane8platform*)
    *libm*.a:*-fma.o(.text .text.*)
    *libm*.a:*-fma4.o(.text .text.*)
    *libm*.a:*-avx*.o(.text .text.*)
    *libc.a:getpw*.o(.text .text.*)
    *libc.a:pwd-lookup.o(.text .text.*)
    *libc.a:nss*.o(.text .text.*)
    *libc.a:files-*.o(.text .text.*)
    *libc.a:dns-*.o(.text .text.*)
    *libc.a:res[_-]*.o(.text .text.*)
    *libc.a:resolv_*.o(.text .text.*)
    *libc.a:ns_*.o(.text .text.*)
    *libc.a:ifaddrs.o(.text .text.*)
    *libc.a:pthread_create.o(.text .text.*)
  }
}
INSERT AFTER .text;

/* The engine's and the math library's constant tables, after the unwinding tables. */
SECTIONS
{
  .rodata.cold :
  {
    *libsqlite3.a:*(.rodata .rodata.*)
    *libm*.a:*(.rodata .rodata.*)
  }
}
INSERT AFTER .gcc_except_table;
