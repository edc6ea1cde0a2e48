#pragma once
// TBB's worker threads under an address-space limit (ulimit -v).
//
// TBB starts its workers the first time work runs side by side, and each new
// worker launches the next. A worker that finds no address space left for the
// next one's stack ends the whole process from inside TBB, where no catch of
// ours reaches. Under a limit the shell therefore has them all launched while
// the process is still small, and work that is about to take much memory (a
// solve's tree) first waits for that launch to be over, so that it later
// fails in words. Without a limit a stack's address space costs nothing and
// cannot run out, so nothing is done early: TBB starts its workers when work
// first needs them, and a call that needs none pays nothing for them.
//
// The launch never holds up the caller: a command that needs no parallel work
// runs at once, whether the workers have started or not.

namespace veltraxin {

// Under an address-space limit, has TBB launch all its workers, and returns
// at once; without one, does nothing. Once per process; later calls do
// nothing. Where the limit leaves no room for their stacks, or the launch
// cannot start, TBB gets no workers at all and parallel work runs on the
// thread that asks for it, more slowly but never ending the process.
void start_parallel_workers();

// Returns once the launch of start_parallel_workers is over (every worker
// arrived, or 200 ms passed since it began); at once when none was started.
void wait_for_parallel_workers();

// Under an address-space limit (ulimit -v), keeps glibc's malloc to its one
// main arena. Otherwise each thread that allocates gets an arena of its own,
// up to eight per core, and each reserves 64 MB of address space (128 MB for
// a moment while it is made): a process with many threads holds gigabytes it
// never uses, and the next thread's stack finds no room. Without a limit the
// reservations cost nothing, and parallel work that allocates (decoding hands
// on every worker) needs the arenas: there they stay.
void limit_malloc_arenas();

}  // namespace veltraxin
