/*
 * Runs a procedure on a Windows thread and pairs a slim lock, taken exclusively, with a condition
 * variable. The thread handle sits directly in the caller's struct, while the lock pair lives in a
 * heap block. A Start block carries the procedure across and is freed by the new thread.
 */
#include <windows.h>

#include <cstdlib>

#include "platform/worker_threads.h"

namespace {

struct LockState {
  SRWLOCK lock;
  CONDITION_VARIABLE condition;
};

struct Start {
  void (*run)(void*);
  void* argument;
};

DWORD WINAPI RunStart(LPVOID start_pointer) {
  Start start = *static_cast<Start*>(start_pointer);
  free(start_pointer);
  start.run(start.argument);
  return 0;
}

}  // namespace

bool StartWorkerThread(WorkerThread* thread, void (*run)(void*), void* argument) {
  Start* start = static_cast<Start*>(malloc(sizeof(Start)));
  if (start == nullptr) return false;
  *start = Start{run, argument};
  // Once this succeeds the new thread may free `start` at any moment, so only the failure path
  // touches it again.
  HANDLE handle = CreateThread(nullptr, 0, RunStart, start, 0, nullptr);
  if (handle == nullptr) {
    free(start);
    return false;
  }
  thread->handle = handle;
  return true;
}

void JoinWorkerThread(WorkerThread* thread) {
  WaitForSingleObject(static_cast<HANDLE>(thread->handle), INFINITE);
  CloseHandle(static_cast<HANDLE>(thread->handle));
  thread->handle = nullptr;
}

bool OpenWorkerLock(WorkerLock* lock) {
  LockState* state = static_cast<LockState*>(malloc(sizeof(LockState)));
  if (state == nullptr) return false;
  InitializeSRWLock(&state->lock);
  InitializeConditionVariable(&state->condition);
  lock->state = state;
  return true;
}

void CloseWorkerLock(WorkerLock* lock) {
  // Slim locks and condition variables have no destroy call; freeing the block suffices once no
  // thread uses them.
  free(lock->state);
  lock->state = nullptr;
}

void TakeWorkerLock(WorkerLock* lock) {
  AcquireSRWLockExclusive(&static_cast<LockState*>(lock->state)->lock);
}

void LeaveWorkerLock(WorkerLock* lock) {
  ReleaseSRWLockExclusive(&static_cast<LockState*>(lock->state)->lock);
}

void WaitForWorkers(WorkerLock* lock) {
  LockState* state = static_cast<LockState*>(lock->state);
  // The 0 flag matches the exclusive hold from TakeWorkerLock; the shared flag would release it in
  // the wrong mode.
  SleepConditionVariableSRW(&state->condition, &state->lock, INFINITE, 0);
}

void WakeWorkers(WorkerLock* lock) {
  WakeAllConditionVariable(&static_cast<LockState*>(lock->state)->condition);
}

unsigned ProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}
