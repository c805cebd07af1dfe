#include "pack/hash_pipeline.h"

#include <cstdlib>
#include <cstring>

#include "pack/growable_array.h"
#include "platform/worker_threads.h"

namespace {

// Pieces of 1 MiB: large enough that handing one on costs nothing beside
// hashing it, small enough that a few per thread stay in the caches.
const size_t kPieceBytes = kPipeBufferBytes;
const size_t kJobCapacity = 256;
// Threads that hash members beside the image's: the image's own hash runs
// at one processor's speed, and a few members' hashes keep up with it.
const unsigned kMostMemberThreads = 6;

enum class JobKind { kBytes, kZeros, kFile };

struct Job {
  JobKind kind;
  char* buffer;  // kBytes: a pool buffer, `length` bytes of it used
  size_t length;
  uint64_t zeros;
  MemberFile file;
  int64_t start;  // where the member's bytes begin in `file`
  int64_t size;
  uint32_t member;
};

struct Piece {
  char* buffer;
  size_t length;
  uint32_t member;
  bool first;
  bool last;
};

// What the image's thread takes in order: bytes to hash, then hand to a
// member's thread (`to_member`) or give back; or a count of zeros.
struct ImagePiece {
  Piece piece;
  bool to_member;
  uint64_t zeros;
};

struct MemberThread {
  HashPipeline* pipeline;
  WorkerThread thread;
  Piece* pieces;  // a ring of buffer_count
  size_t head;
  size_t count;
  Sha256 hash;
};

}  // namespace

struct HashPipeline {
  WorkerLock lock;
  WorkerThread reader_thread;
  bool reader_started;
  WorkerThread image_thread;
  bool image_started;
  ImagePiece* image_pieces;  // a ring of image_capacity
  size_t image_capacity;
  size_t image_head;
  size_t image_count;
  bool reading_done;  // the reader has handed on its last piece
  MemberThread* members;
  unsigned member_threads;
  unsigned started;
  char** buffers;  // every buffer, for their release
  char** free_buffers;
  size_t buffer_count;
  size_t free_count;
  Job jobs[kJobCapacity];
  size_t job_head;
  size_t job_count;
  bool ending;      // no more jobs will come
  bool image_done;  // the image's thread has handed on its last piece
  bool failed;
  Sha256 image_hash;
  unsigned char image_digest[kSha256Bytes];
  unsigned char* digests;  // kSha256Bytes per member
  size_t digest_capacity;  // in members
  char* batch;             // the caller's, being filled; null when none
  size_t batch_length;
  char* zeros;  // the image thread's
};

namespace {

// A buffer from the pool, leaving `spare` there: the caller's batches wait
// in the queue behind the member the image's thread is reading, which must
// always find one buffer to go on with.
char* TakeBuffer(HashPipeline* pipeline, size_t spare) {
  TakeWorkerLock(&pipeline->lock);
  while (pipeline->free_count <= spare) WaitForWorkers(&pipeline->lock);
  char* buffer = pipeline->free_buffers[--pipeline->free_count];
  LeaveWorkerLock(&pipeline->lock);
  return buffer;
}

// Under the lock.
void GiveBackLocked(HashPipeline* pipeline, char* buffer) {
  pipeline->free_buffers[pipeline->free_count++] = buffer;
  WakeWorkers(&pipeline->lock);
}

void Submit(HashPipeline* pipeline, const Job& job) {
  TakeWorkerLock(&pipeline->lock);
  while (pipeline->job_count == kJobCapacity) WaitForWorkers(&pipeline->lock);
  pipeline->jobs[(pipeline->job_head + pipeline->job_count) % kJobCapacity] = job;
  ++pipeline->job_count;
  WakeWorkers(&pipeline->lock);
  LeaveWorkerLock(&pipeline->lock);
}

void SubmitBatch(HashPipeline* pipeline) {
  if (pipeline->batch == nullptr) return;
  Job job = {};
  job.kind = JobKind::kBytes;
  job.buffer = pipeline->batch;
  job.length = pipeline->batch_length;
  pipeline->batch = nullptr;
  pipeline->batch_length = 0;
  Submit(pipeline, job);
}

void HashImage(HashPipeline* pipeline, const char* bytes, size_t length) {
  if (!AddToSha256(&pipeline->image_hash, bytes, length)) pipeline->failed = true;
}

// Under the lock: grows the digests to hold `member`.
bool RoomForDigest(HashPipeline* pipeline, uint32_t member) {
  if (member < pipeline->digest_capacity) return true;
  void* grown = GrowArray(pipeline->digests, &pipeline->digest_capacity, member + size_t{1},
                          kSha256Bytes, 1024);
  if (grown == nullptr) return false;
  pipeline->digests = static_cast<unsigned char*>(grown);
  return true;
}

// Under the lock: the image's thread takes `piece` next, once its ring has
// room (counts of zeros hold no buffer, so nothing else bounds them).
void HandToImageLocked(HashPipeline* pipeline, const ImagePiece& piece) {
  while (pipeline->image_count == pipeline->image_capacity) WaitForWorkers(&pipeline->lock);
  pipeline
      ->image_pieces[(pipeline->image_head + pipeline->image_count) % pipeline->image_capacity] =
      piece;
  ++pipeline->image_count;
  WakeWorkers(&pipeline->lock);
}

// A member the kernel copied: read once, a piece at a time, for the image's
// hash and then the member's, each in its own thread.
void ReadMemberFile(HashPipeline* pipeline, const Job& job) {
  int64_t at = 0;
  bool first = true;
  while (at < job.size) {
    char* buffer = TakeBuffer(pipeline, 0);
    int64_t left = job.size - at;
    size_t length =
        left < static_cast<int64_t>(kPieceBytes) ? static_cast<size_t>(left) : kPieceBytes;
    if (ReadMemberBytesAt(job.file, buffer, length, job.start + at) != length) {
      // A file cut since the copy: the hashes can't be had.
      TakeWorkerLock(&pipeline->lock);
      pipeline->failed = true;
      GiveBackLocked(pipeline, buffer);
      LeaveWorkerLock(&pipeline->lock);
      break;
    }
    at += static_cast<int64_t>(length);
    TakeWorkerLock(&pipeline->lock);
    HandToImageLocked(
        pipeline, ImagePiece{Piece{buffer, length, job.member, first, at == job.size}, true, 0});
    LeaveWorkerLock(&pipeline->lock);
    first = false;
  }
  MemberFile file = job.file;
  CloseMemberFile(&file);
}

// Takes the jobs in order: a member's file is read here, the rest handed
// on as they are.
void RunReaderThread(void* argument) {
  HashPipeline* pipeline = static_cast<HashPipeline*>(argument);
  for (;;) {
    TakeWorkerLock(&pipeline->lock);
    while (pipeline->job_count == 0 && !pipeline->ending) WaitForWorkers(&pipeline->lock);
    if (pipeline->job_count == 0) {
      pipeline->reading_done = true;
      WakeWorkers(&pipeline->lock);
      LeaveWorkerLock(&pipeline->lock);
      return;
    }
    Job job = pipeline->jobs[pipeline->job_head];
    pipeline->job_head = (pipeline->job_head + 1) % kJobCapacity;
    --pipeline->job_count;
    WakeWorkers(&pipeline->lock);
    if (job.kind == JobKind::kFile) {
      LeaveWorkerLock(&pipeline->lock);
      ReadMemberFile(pipeline, job);
      continue;
    }
    ImagePiece piece = {Piece{job.buffer, job.length, 0, false, false}, false,
                        job.kind == JobKind::kZeros ? job.zeros : 0};
    HandToImageLocked(pipeline, piece);
    LeaveWorkerLock(&pipeline->lock);
  }
}

// The image's hash, of every piece in the image's order; a member's piece
// then goes to that member's thread.
void RunImageThread(void* argument) {
  HashPipeline* pipeline = static_cast<HashPipeline*>(argument);
  for (;;) {
    TakeWorkerLock(&pipeline->lock);
    while (pipeline->image_count == 0 && !pipeline->reading_done) {
      WaitForWorkers(&pipeline->lock);
    }
    if (pipeline->image_count == 0) {
      pipeline->image_done = true;
      WakeWorkers(&pipeline->lock);
      LeaveWorkerLock(&pipeline->lock);
      return;
    }
    ImagePiece next = pipeline->image_pieces[pipeline->image_head];
    pipeline->image_head = (pipeline->image_head + 1) % pipeline->image_capacity;
    --pipeline->image_count;
    WakeWorkers(&pipeline->lock);
    LeaveWorkerLock(&pipeline->lock);
    Piece piece = next.piece;
    if (piece.buffer == nullptr) {
      for (uint64_t left = next.zeros; left > 0;) {
        size_t length = left < kPieceBytes ? static_cast<size_t>(left) : kPieceBytes;
        HashImage(pipeline, pipeline->zeros, length);
        left -= length;
      }
      continue;
    }
    HashImage(pipeline, piece.buffer, piece.length);
    TakeWorkerLock(&pipeline->lock);
    if (next.to_member) {
      MemberThread* thread = &pipeline->members[piece.member % pipeline->member_threads];
      thread->pieces[(thread->head + thread->count) % pipeline->buffer_count] = piece;
      ++thread->count;
      WakeWorkers(&pipeline->lock);
    } else {
      GiveBackLocked(pipeline, piece.buffer);
    }
    LeaveWorkerLock(&pipeline->lock);
  }
}

void RunMemberThread(void* argument) {
  MemberThread* thread = static_cast<MemberThread*>(argument);
  HashPipeline* pipeline = thread->pipeline;
  unsigned char digest[kSha256Bytes];
  for (;;) {
    TakeWorkerLock(&pipeline->lock);
    while (thread->count == 0 && !pipeline->image_done) WaitForWorkers(&pipeline->lock);
    if (thread->count == 0) {
      LeaveWorkerLock(&pipeline->lock);
      return;
    }
    Piece piece = thread->pieces[thread->head];
    thread->head = (thread->head + 1) % pipeline->buffer_count;
    --thread->count;
    LeaveWorkerLock(&pipeline->lock);
    bool hashed = (!piece.first || BeginSha256(&thread->hash)) &&
                  AddToSha256(&thread->hash, piece.buffer, piece.length) &&
                  (!piece.last || EndSha256(&thread->hash, digest));
    TakeWorkerLock(&pipeline->lock);
    if (!hashed) pipeline->failed = true;
    // The room was made when the member was handed on.
    if (hashed && piece.last) {
      memcpy(pipeline->digests + static_cast<size_t>(piece.member) * kSha256Bytes, digest,
             kSha256Bytes);
    }
    GiveBackLocked(pipeline, piece.buffer);
    LeaveWorkerLock(&pipeline->lock);
  }
}

}  // namespace

HashPipeline* StartHashPipeline() {
  HashPipeline* pipeline = static_cast<HashPipeline*>(calloc(1, sizeof(HashPipeline)));
  if (pipeline == nullptr) return nullptr;
  unsigned processors = ProcessorCount();
  // The copy keeps one processor, the image's hash another.
  unsigned threads = processors > 3 ? processors - 2 : 1;
  if (threads > kMostMemberThreads) threads = kMostMemberThreads;
  pipeline->member_threads = threads;
  pipeline->buffer_count = 2 * threads + 4;
  bool made = OpenWorkerLock(&pipeline->lock);
  pipeline->buffers = static_cast<char**>(calloc(pipeline->buffer_count, sizeof(char*)));
  pipeline->free_buffers = static_cast<char**>(calloc(pipeline->buffer_count, sizeof(char*)));
  pipeline->members = static_cast<MemberThread*>(calloc(threads, sizeof(MemberThread)));
  pipeline->zeros = static_cast<char*>(calloc(kPieceBytes, 1));
  pipeline->image_capacity = pipeline->buffer_count + kJobCapacity;
  pipeline->image_pieces =
      static_cast<ImagePiece*>(calloc(pipeline->image_capacity, sizeof(ImagePiece)));
  made = made && pipeline->buffers != nullptr && pipeline->free_buffers != nullptr &&
         pipeline->members != nullptr && pipeline->zeros != nullptr &&
         pipeline->image_pieces != nullptr && OpenSha256(&pipeline->image_hash) &&
         BeginSha256(&pipeline->image_hash);
  for (size_t i = 0; made && i < pipeline->buffer_count; ++i) {
    pipeline->buffers[i] = static_cast<char*>(malloc(kPieceBytes));
    made = pipeline->buffers[i] != nullptr;
    if (made) pipeline->free_buffers[pipeline->free_count++] = pipeline->buffers[i];
  }
  for (unsigned i = 0; made && i < threads; ++i) {
    MemberThread* thread = &pipeline->members[i];
    thread->pipeline = pipeline;
    thread->pieces = static_cast<Piece*>(calloc(pipeline->buffer_count, sizeof(Piece)));
    made = thread->pieces != nullptr && OpenSha256(&thread->hash);
  }
  made = made && StartWorkerThread(&pipeline->reader_thread, RunReaderThread, pipeline);
  pipeline->reader_started = made;
  made = made && StartWorkerThread(&pipeline->image_thread, RunImageThread, pipeline);
  pipeline->image_started = made;
  for (unsigned i = 0; made && i < threads; ++i) {
    made = StartWorkerThread(&pipeline->members[i].thread, RunMemberThread, &pipeline->members[i]);
    if (made) ++pipeline->started;
  }
  if (!made) {
    unsigned char ignored[kSha256Bytes];
    if (pipeline->lock.state != nullptr) FinishHashPipeline(pipeline, ignored);
    EndHashPipeline(pipeline);
    return nullptr;
  }
  return pipeline;
}

void PipeImageBytes(HashPipeline* pipeline, const char* bytes, size_t length) {
  while (length > 0) {
    if (pipeline->batch == nullptr) pipeline->batch = TakeBuffer(pipeline, 1);
    size_t room = kPieceBytes - pipeline->batch_length;
    size_t piece = length < room ? length : room;
    memcpy(pipeline->batch + pipeline->batch_length, bytes, piece);
    pipeline->batch_length += piece;
    bytes += piece;
    length -= piece;
    if (pipeline->batch_length == kPieceBytes) SubmitBatch(pipeline);
  }
}

char* TakePipeBuffer(HashPipeline* pipeline) { return TakeBuffer(pipeline, 1); }

void SubmitPipeBuffer(HashPipeline* pipeline, char* buffer, size_t length) {
  SubmitBatch(pipeline);
  Job job = {};
  job.kind = JobKind::kBytes;
  job.buffer = buffer;
  job.length = length;
  Submit(pipeline, job);
}

void PipeImageZeros(HashPipeline* pipeline, uint64_t length) {
  // A few zeros go with the bytes around them; many go as a count.
  if (pipeline->batch != nullptr && length <= kPieceBytes - pipeline->batch_length) {
    memset(pipeline->batch + pipeline->batch_length, 0, static_cast<size_t>(length));
    pipeline->batch_length += static_cast<size_t>(length);
    return;
  }
  SubmitBatch(pipeline);
  Job job = {};
  job.kind = JobKind::kZeros;
  job.zeros = length;
  Submit(pipeline, job);
}

void PipeMemberFile(HashPipeline* pipeline, const MemberFile& file, int64_t start, int64_t size,
                    uint32_t member) {
  SubmitBatch(pipeline);
  TakeWorkerLock(&pipeline->lock);
  if (!RoomForDigest(pipeline, member)) pipeline->failed = true;
  LeaveWorkerLock(&pipeline->lock);
  Job job = {};
  job.kind = JobKind::kFile;
  job.file = file;
  job.start = start;
  job.size = size;
  job.member = member;
  Submit(pipeline, job);
}

void SetPipedDigest(HashPipeline* pipeline, uint32_t member, const unsigned char* digest) {
  TakeWorkerLock(&pipeline->lock);
  if (RoomForDigest(pipeline, member)) {
    memcpy(pipeline->digests + static_cast<size_t>(member) * kSha256Bytes, digest, kSha256Bytes);
  } else {
    pipeline->failed = true;
  }
  LeaveWorkerLock(&pipeline->lock);
}

bool FinishHashPipeline(HashPipeline* pipeline, unsigned char* image_digest) {
  SubmitBatch(pipeline);
  TakeWorkerLock(&pipeline->lock);
  pipeline->ending = true;
  if (!pipeline->reader_started) pipeline->reading_done = true;
  if (!pipeline->image_started) pipeline->image_done = true;
  WakeWorkers(&pipeline->lock);
  LeaveWorkerLock(&pipeline->lock);
  if (pipeline->reader_started) JoinWorkerThread(&pipeline->reader_thread);
  pipeline->reader_started = false;
  if (pipeline->image_started) JoinWorkerThread(&pipeline->image_thread);
  pipeline->image_started = false;
  for (unsigned i = 0; i < pipeline->started; ++i) JoinWorkerThread(&pipeline->members[i].thread);
  pipeline->started = 0;
  if (!EndSha256(&pipeline->image_hash, pipeline->image_digest)) pipeline->failed = true;
  memcpy(image_digest, pipeline->image_digest, kSha256Bytes);
  return !pipeline->failed;
}

const unsigned char* PipedDigest(const HashPipeline* pipeline, uint32_t member) {
  return pipeline->digests + static_cast<size_t>(member) * kSha256Bytes;
}

void EndHashPipeline(HashPipeline* pipeline) {
  if (pipeline == nullptr) return;
  for (size_t i = 0; pipeline->buffers != nullptr && i < pipeline->buffer_count; ++i) {
    free(pipeline->buffers[i]);
  }
  for (unsigned i = 0; pipeline->members != nullptr && i < pipeline->member_threads; ++i) {
    free(pipeline->members[i].pieces);
    CloseSha256(&pipeline->members[i].hash);
  }
  CloseSha256(&pipeline->image_hash);
  if (pipeline->lock.state != nullptr) CloseWorkerLock(&pipeline->lock);
  free(pipeline->buffers);
  free(pipeline->free_buffers);
  free(pipeline->members);
  free(pipeline->zeros);
  free(pipeline->image_pieces);
  free(pipeline->digests);
  free(pipeline);
}
