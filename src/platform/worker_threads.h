// Threads for the work that can run beside the copy (the manifest's
// hashes): POSIX threads, or Windows' own, whose C runtime here has no
// std::thread. A lock with one condition to wait on, and a thread that runs
// a procedure to its end. Nothing here fails once started; a start that
// fails says so.
#pragma once

struct WorkerThread {
  void* handle;
};

// A lock and its condition, made together.
struct WorkerLock {
  void* state;
};

// Starts `run(argument)` in a new thread. False when no thread could be had.
bool StartWorkerThread(WorkerThread* thread, void (*run)(void*), void* argument);

// Waits for the thread's procedure to return, and releases the thread.
void JoinWorkerThread(WorkerThread* thread);

// False when the system can give no lock.
bool OpenWorkerLock(WorkerLock* lock);
void CloseWorkerLock(WorkerLock* lock);
void TakeWorkerLock(WorkerLock* lock);
void LeaveWorkerLock(WorkerLock* lock);
// Leaves the lock until WakeWorkers is called, then takes it again; the
// caller tests its condition again, as a wake may come for another waiter.
void WaitForWorkers(WorkerLock* lock);
// Wakes every thread waiting on the lock.
void WakeWorkers(WorkerLock* lock);

// The processors this process may run on, at least 1.
unsigned ProcessorCount();
