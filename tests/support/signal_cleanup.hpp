// A test program that a signal ends (ctest's timeout, a person, the
// interrupt of scripts/test) leaves nothing behind: no child process it
// started, nothing in TMPDIR.
//
// Every test program keeps its temporary files in one folder of its own,
// which it makes in TMPDIR as it starts and names as TMPDIR from then on (to
// the folders of temp_dir.hpp and to the programs it starts with its
// environment), and removes as it ends. The helpers that start processes
// hold each child here while it runs. SIGTERM, SIGINT or SIGHUP then ends
// each child held (SIGTERM to it, or to the process group it leads; SIGKILL
// to what is left two seconds later), removes the folder, and ends the
// program by the same signal. A signal the program was started ignoring
// stays ignored.
//
// A child also ends when the program does however it ends (end_with_parent),
// SIGKILL among the ways; the folder then stays.
#pragma once

#include <sys/types.h>

namespace zorv_client::testing {

// In a child between fork and exec (async-signal-safe): the kernel sends the
// child `signal` once the thread that forked it ends, as the program's end
// ends every thread; a child whose parent `parent` has already gone ends at
// once. Linux only; elsewhere nothing.
void end_with_parent(pid_t parent, int signal);

// Child `pid` (and the process group it leads, where `leads_group`) is ended
// with the program should a signal end it, until it is released. Release it
// before reaping it: the id of a reaped child may name another process.
// Holds 256 children at once; those past them end only by end_with_parent.
void hold_child(pid_t pid, bool leads_group);
void release_child(pid_t pid);

}  // namespace zorv_client::testing
