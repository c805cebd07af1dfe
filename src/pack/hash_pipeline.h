// The manifest's hashes, worked out beside the copy on the machine's other
// processors: the image's SHA-256 in one thread, which takes the image's
// bytes in their order, and the SHA-256 of each member the kernel copied in
// the others, member by member. Every buffer has one owner at a time: it
// passes from the pool to the thread that fills it, to the image's thread,
// to a member's thread, and back to the pool. The digests are the same
// whatever the count of threads: each hash sees its bytes whole and in
// order, and none is ever passed over.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/content_hash.h"
#include "platform/file_io.h"

struct HashPipeline;

// Starts the threads; null when the system gives none, or no memory.
HashPipeline* StartHashPipeline();

// The image's next bytes, copied: the caller's buffer is free again on
// return.
void PipeImageBytes(HashPipeline* pipeline, const char* bytes, size_t length);

// The size of the pipeline's buffers.
const size_t kPipeBufferBytes = 1024 * 1024;

// A buffer of kPipeBufferBytes for the caller to read the image's next
// bytes into, without a copy: it is the caller's until SubmitPipeBuffer.
char* TakePipeBuffer(HashPipeline* pipeline);

// The image's next bytes: the first `length` of a buffer from
// TakePipeBuffer, which is the pipeline's again.
void SubmitPipeBuffer(HashPipeline* pipeline, char* buffer, size_t length);

// The image's next `length` zero bytes.
void PipeImageZeros(HashPipeline* pipeline, uint64_t length);

// The image's next bytes are the `size` bytes of `file` (a descriptor of
// its own, which the pipeline closes) from `start`: the image's own file
// where they were copied, or the member's. They are read once, for the
// member's hash and the image's. The member is the pipeline's `member`-th,
// from 0.
void PipeMemberFile(HashPipeline* pipeline, const MemberFile& file, int64_t start, int64_t size,
                    uint32_t member);

// The digest of the `member`-th member, worked out by the caller.
void SetPipedDigest(HashPipeline* pipeline, uint32_t member, const unsigned char* digest);

// Waits for every hash to be done: the image's into `image_digest`. False
// when a hash or a member's read failed.
bool FinishHashPipeline(HashPipeline* pipeline, unsigned char* image_digest);

// After FinishHashPipeline: the `member`-th member's digest.
const unsigned char* PipedDigest(const HashPipeline* pipeline, uint32_t member);

void EndHashPipeline(HashPipeline* pipeline);
