// The few places where Windows and the POSIX systems differ: the text rules
// of the list and the header, opening members safely with their 64-bit
// sizes, telling whether two names lead to the same file, and pipes that
// close under the tool, and the folder marks. file_io_posix.cpp and
// file_io_windows.cpp hold the two sides.
//
// Every call that takes a path also takes the code its bytes are in. POSIX
// systems open the bytes as they are. Windows opens the name they read as in
// that code, through the wide calls, at any length; a path that is no text
// in its code fails as a path that does not open would.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/name_code.h"

// Whether a backslash divides folders in the paths this system opens, as a
// slash does everywhere.
#ifdef _WIN32
const bool kBackslashDividesFolders = true;
#else
const bool kBackslashDividesFolders = false;
#endif

// Bytes that a name written into a folder must never hold, whatever the
// locale's code, since the system gives them a meaning of its own: the slash,
// which divides folders everywhere (and is never the second byte of a
// Shift-JIS character), and on Windows also the colon, which names a drive or
// a stream inside a file (a.bin:x writes into a hidden stream of a.bin).
#ifdef _WIN32
const char kBytesNoFileNameHolds[] = "/:";
#else
const char kBytesNoFileNameHolds[] = "/";
#endif

// Whether the system drops a trailing full stop or blank from a folder's
// name on the way to a file in it, as Windows does with every folder but the
// last name of a path: a folder so named is never the one a path reaches.
#ifdef _WIN32
const bool kFolderNamesLoseTrailingDots = true;
#else
const bool kFolderNamesLoseTrailingDots = false;
#endif

// Makes a pipe or FIFO that closes under the tool (EPIPE) and a write past
// the file size limit (EFBIG) ordinary write errors, instead of signals that
// kill the process without a word. Called first thing in a program.
void ReportWriteSignalsAsErrors();

// Opens a text file for reading; a folder counts as a failed open, as it does
// on Windows. Returns nullptr on failure.
FILE* OpenTextForReading(const char* path, NameCode code);

// The next byte of a text stream as 0..255, or EOF. A CR LF pair reads as
// LF, and a Ctrl-Z ends a file or pipe for good (not a character device).
// Inline: the list is read a byte at a time.
#ifdef _WIN32
inline int ReadTextByte(FILE* text) { return getc(text); }
#else
int ReadTextByteAfter(FILE* text, int c);  // for a CR or a Ctrl-Z only
inline int ReadTextByte(FILE* text) {
  // The tool has one thread: the stream's lock would only cost time.
  int c = getc_unlocked(text);
  return c == '\r' || c == 0x1A ? ReadTextByteAfter(text, c) : c;
}
#endif

// Creates or truncates a text file for writing. Returns nullptr on failure.
FILE* OpenTextForWriting(const char* path, NameCode code);

// Creates or truncates a file for writing in binary mode, buffered. Returns
// nullptr on failure.
FILE* OpenBinaryForWriting(const char* path, NameCode code);

// Writes bytes to a text stream, every LF as CR LF. Failures show in the
// stream's error state.
void WriteText(FILE* text, const char* bytes, size_t length);

// Where a file lives on disk: the same pair means the same file, however the
// path that led to it was spelled. Only regular files get one. `uncertain`
// marks a path that may lead to a file whose identity could not be had (no
// right to look at it, say): nothing may be cut on the guess that it is
// another file.
struct FileIdentity {
  bool known;
  bool uncertain;
  uint64_t volume;
  uint64_t index;
};

// A member open for the packer's copy, which reads whole blocks straight into
// its own buffer. On POSIX systems it is the file's descriptor alone: a
// stream around each member costs more than reading a small one does (an
// allocation, a fcntl, a place in the runtime's list of streams). On Windows
// it is an unbuffered stream.
struct MemberFile {
#ifdef _WIN32
  FILE* stream;
#else
  int descriptor;
#endif
};

// Opens a member as OpenRegularFileForReading does, with the same refusals
// and the same identity and length. False on failure.
bool OpenMemberFile(MemberFile* member, const char* path, NameCode code, FileIdentity* identity,
                    int64_t* size);

void CloseMemberFile(MemberFile* member);

// How many members, up to `wanted`, the run may hold open at once beside
// its own files: on POSIX systems as many as the process may have
// descriptors, its limit first raised as far as it goes, and never more
// than 65536; none on Windows, whose runtime has room for few streams.
size_t MemberFilesToHold(size_t wanted);

// A handle of the member kind over the file `stream` reads, of its own, for
// ReadMemberBytesAt in another thread; false where there is none (Windows).
bool MemberFileOverStream(FILE* stream, MemberFile* copy);

// A second handle of the member's own, for reading it in another thread
// with ReadMemberBytesAt while the first is closed. False where there is
// none (Windows, whose members never need one: the kernel copies none).
bool DuplicateMemberFile(const MemberFile& member, MemberFile* copy);

// Opens a regular file for reading in binary mode, buffered (a reader of
// its own large blocks turns the buffer off), taking its line ends as they
// are. Anything but a regular file (a folder, a FIFO, a device) is refused
// without ever blocking on it. Returns nullptr on failure; on success fills
// in the file's identity and, unless `size` is null, its length in 64 bits,
// both from what the open itself learnt, so that a file costs the file
// system no more than one open and one look.
FILE* OpenRegularFileForReading(const char* path, NameCode code, FileIdentity* identity,
                                int64_t* size);

// Creates a file for writing in binary mode, unbuffered, only if nothing
// exists under `path` yet: an existing file, link, folder or (on Windows)
// device name is never opened, so nothing already there can be overwritten
// and nothing written can vanish. The last name is made exactly as given, a
// trailing dot or blank included, where Windows would otherwise drop them.
// Returns nullptr on failure, with `*existed` telling whether something was
// in the way.
FILE* CreateNewFile(const char* path, NameCode code, bool* existed);

// Creates the file `inner`, a name in `code` of parts divided by slashes,
// none of them empty, "." or "..", inside the folder `folder`, a path in
// PathCode(code) (path_text.h), as CreateNewFile
// does, first making each of its folders that is missing. A folder that is
// there already is taken only as a folder of its own, never through a link
// (a symbolic link, and on Windows a junction or any other reparse point),
// so nothing is made outside `folder`. On POSIX systems each part is
// reached from the folder before it, held open, so that a link put in a
// folder's place during the walk ends it too; Windows looks at each folder
// by its path. Returns nullptr on failure, with `*existed` telling whether
// something was in the way and `*failed` how many bytes of `inner` lead up
// to the end of the part that failed.
FILE* CreateNewFileInside(const char* folder, const char* inner, NameCode code, bool* existed,
                          size_t* failed);

// Reads up to `length` bytes of a member from where it stands. Returns how
// many: fewer only at the member's end or on a read failure, which callers
// take alike. A regular file comes back short only at its end, so a request
// that reaches past it costs no second call to hear that.
size_t ReadMemberBytes(const MemberFile& member, char* buffer, size_t length);

// Reads up to `length` bytes of a member from byte `offset` on, without
// moving its position: for hashing a member the kernel has copied. Returns
// how many, fewer only at the member's end or on a read failure.
size_t ReadMemberBytesAt(const MemberFile& member, char* buffer, size_t length, int64_t offset);

// Moves a stream opened for reading to byte `offset` from its start, in
// 64 bits on every system. False when it can't.
bool MoveStreamTo(FILE* stream, uint64_t offset);

// Copies `length` bytes from the member's position to the image's inside the
// kernel, without passing them through the process, where the system can
// (Linux's copy_file_range, between regular files); a file system that can
// share blocks then shares them. The image's stream must hold nothing
// unwritten. Returns `length` when done. Returns 0 when it copied nothing
// and both stand where they stood: the kernel can't copy between these two,
// or the copy failed or the member ended early, and the caller's own copy,
// which tells a read failure from a write failure, must do the member. Any
// other result is what it copied before the image could not be put back.
int64_t CopyInsideKernel(const MemberFile& member, FILE* image, int64_t length);

// The file-system block size of an image that can keep holes: a regular
// file on a file system that leaves the blocks never written unallocated
// and reads them as zero bytes. 0 for anything else (a pipe, a device, a
// file system that fills every gap with written zeros, and Windows, where a
// file must first be marked sparse): such an image gets every zero written.
uint32_t HoleBlockBytes(FILE* image);

// Moves the image's position `distance` bytes from where it stands: on past
// bytes left unwritten, which the next write after them turns into a hole
// that reads as zeros, or back. The file's length is not touched. The stream
// must hold nothing unwritten. False, with the position where it stood, when
// the position can't go there: the caller writes the zeros instead.
bool MoveImagePosition(FILE* image, int64_t distance);

// Where the image's file system reserves blocks past the end of a file that
// a write makes longer, and puts zeros in them once the file is made longer
// beyond them (XFS), a hole left after such a write takes disk blocks all the
// same. It reserves none while the file has a block beyond the write: this
// gives the image one, unwritten, at an offset no image reaches (4 EiB),
// without changing its length. True when it did; false elsewhere, and where
// the block can't be had (a full disk, say): the image is then written as it
// would be without. XFS marks a file that was given a block this way, for
// good, as one that holds blocks of its own past its end; nothing else
// changes.
bool FenceImageEnd(FILE* image);

// Makes the image's file `length` bytes long, the bytes added unwritten
// (read as zeros), without moving its position; never asked to make it
// shorter. False, the length as it was, when it can't be made that long
// (past the file size limit, say).
bool ExtendImageTo(FILE* image, uint64_t length);

// Removes the block FenceImageEnd gave the image, once an image of `length`
// bytes is written, where the image did not reach it. The image's bytes are
// the same either way: a block left there takes room on the disk, past the
// file's end, until the file is next cut.
void RemoveImageFence(FILE* image, uint64_t length);

// Writes `length` bytes at the image's position straight from `bytes`,
// without passing them through the stream's buffer: for what comes before a
// hole, which goes out at once all the same. The stream must hold nothing
// unwritten. False when not all could be written.
bool WriteImageBytes(FILE* image, const char* bytes, size_t length);

// Identity of an open stream, or of whatever a path names now (unknown when
// it doesn't exist or isn't a regular file; uncertain when it can't be told
// whether the path leads to a file at all).
FileIdentity IdentifyStream(FILE* stream);
FileIdentity IdentifyPath(const char* path, NameCode code);

inline bool IsSameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.volume == b.volume && a.index == b.index;
}
