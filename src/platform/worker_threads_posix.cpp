/*
 * Runs a procedure on a pthread and pairs a mutex with a condition variable, keeping their state
 * in heap blocks behind the header's pointers. The procedure crosses over in a Start block that
 * the new thread frees, while the joiner frees the pthread_t. A waiter must hold the lock, and a
 * lock may be closed only when no thread holds it or waits on it.
 */
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/worker_threads.h"

namespace {

struct LockState {
  pthread_mutex_t mutex;
  pthread_cond_t condition;
};

struct Start {
  void (*run)(void*);
  void* argument;
};

void* RunStart(void* start_pointer) {
  Start start = *static_cast<Start*>(start_pointer);
  free(start_pointer);
  start.run(start.argument);
  return nullptr;
}

}  // namespace

bool StartWorkerThread(WorkerThread* thread, void (*run)(void*), void* argument) {
  Start* start = static_cast<Start*>(malloc(sizeof(Start)));
  pthread_t* handle = static_cast<pthread_t*>(malloc(sizeof(pthread_t)));
  if (start == nullptr || handle == nullptr) {
    free(start);
    free(handle);
    return false;
  }
  *start = Start{run, argument};
  // On success the new thread owns `start`; on failure no thread will free it, so it is freed
  // here.
  if (pthread_create(handle, nullptr, RunStart, start) != 0) {
    free(start);
    free(handle);
    return false;
  }
  thread->handle = handle;
  return true;
}

void JoinWorkerThread(WorkerThread* thread) {
  pthread_t* handle = static_cast<pthread_t*>(thread->handle);
  pthread_join(*handle, nullptr);
  free(handle);
  thread->handle = nullptr;
}

bool OpenWorkerLock(WorkerLock* lock) {
  LockState* state = static_cast<LockState*>(malloc(sizeof(LockState)));
  if (state == nullptr) return false;
  if (pthread_mutex_init(&state->mutex, nullptr) != 0) {
    free(state);
    return false;
  }
  if (pthread_cond_init(&state->condition, nullptr) != 0) {
    // The mutex already exists here, so it is destroyed before its memory goes.
    pthread_mutex_destroy(&state->mutex);
    free(state);
    return false;
  }
  lock->state = state;
  return true;
}

void CloseWorkerLock(WorkerLock* lock) {
  LockState* state = static_cast<LockState*>(lock->state);
  pthread_cond_destroy(&state->condition);
  pthread_mutex_destroy(&state->mutex);
  free(state);
  lock->state = nullptr;
}

void TakeWorkerLock(WorkerLock* lock) {
  pthread_mutex_lock(&static_cast<LockState*>(lock->state)->mutex);
}

void LeaveWorkerLock(WorkerLock* lock) {
  pthread_mutex_unlock(&static_cast<LockState*>(lock->state)->mutex);
}

void WaitForWorkers(WorkerLock* lock) {
  LockState* state = static_cast<LockState*>(lock->state);
  pthread_cond_wait(&state->condition, &state->mutex);
}

void WakeWorkers(WorkerLock* lock) {
  // Waiters with different conditions share this variable, so waking just one could pick a thread
  // that can't go on.
  pthread_cond_broadcast(&static_cast<LockState*>(lock->state)->condition);
}

unsigned ProcessorCount() {
#if defined(__linux__)
  cpu_set_t allowed;
  // Counts the processors in the affinity mask: pinned to 2 of 8 online, this gives 2 where
  // sysconf below would give 8.
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    int count = CPU_COUNT(&allowed);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}
