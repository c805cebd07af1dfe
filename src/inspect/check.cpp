#include "inspect/check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "inspect/console_texts.h"
#include "inspect/decimal_text.h"
#include "inspect/header_reader.h"
#include "inspect/image_reader.h"
#include "inspect/shown_label.h"
#include "pack/console_texts.h"
#include "pack/list_reader.h"
#include "pack/name_buffer.h"
#include "pack/name_derivation.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/path_text.h"

namespace {

// What one check holds from its start to its end, on the stack of the
// command: beside the header's table, memory stays bounded by the two
// buffers, whatever the members.
struct Check {
  HeaderTable header;
  ImageInput image;
  HeaderMember member;
  const char* list_path;
  const char* directory;  // -C's, or null
  char* member_path;      // room for it, a mark and a name
  FILE* list;
  bool list_exhausted;
  uint64_t problems;
  char name[kNameBufferBytes];  // the listed name that goes with the member
  char image_bytes[kCopyBytes];
  char source_bytes[kCopyBytes];
};

void Problem(Check* check, const ConsoleText& text, const char* name, const char* detail = nullptr,
             const char* more = nullptr) {
  ConsolePrint(Localized(text), name, detail, more);
  ++check->problems;
}

// A problem of a member, told by its label.
void MemberProblem(Check* check, const ConsoleText& text, const char* label,
                   const char* detail = nullptr) {
  ShownLabel shown;
  Problem(check, text, ShowLabel(label, &shown), detail);
}

// The listed file that goes with the next member, open at its start with
// the member's size, or null: none listed, not to be opened, or of another
// name or size (each a problem, told here).
FILE* OpenSource(Check* check, const HeaderMember& member, char* name) {
  if (check->list == nullptr) return nullptr;
  if (check->list_exhausted || ReadListEntry(check->list, check->list_path, name) == 0) {
    check->list_exhausted = true;
    MemberProblem(check, kMemberNotInList, member.label);
    return nullptr;
  }
  // Opened as the packer opens it: a Windows list's backslashes divide
  // folders here too.
  NameCode code = LocaleNameCode();
  FileIdentity identity;
  int64_t size = 0;
  const char* path = GetMemberPathUnder(check->directory, name, code, check->member_path);
  FILE* source =
      path != nullptr ? OpenRegularFileForReading(path, PathCode(code), &identity, &size) : nullptr;
  if (source == nullptr) {
    Problem(check, kSourceNotOpened, name);
    return nullptr;
  }
  // Read in the check's own blocks, beside the image's.
  setvbuf(source, nullptr, _IONBF, 0);
  bool same = true;
  // A header's label is the listed name's file name, or the listed name
  // itself where its define names come from the paths.
  char file_name[kNameBufferBytes];
  if (strcmp(name, member.label) != 0 &&
      strcmp(GetFileName(name, code, file_name), member.label) != 0) {
    ShownLabel shown;
    Problem(check, kSourceNameDiffers, name, ShowLabel(member.label, &shown));
    same = false;
  }
  if (size != static_cast<int64_t>(member.size)) {
    DecimalText found, said;
    Problem(check, kSourceSizeDiffers, name, Decimal(static_cast<uint64_t>(size), &found),
            Decimal(member.size, &said));
    same = false;
  }
  if (!same) {
    fclose(source);
    return nullptr;
  }
  return source;
}

// Reads the member's true bytes and its padding from the image, comparing
// the first with the source's bytes if there is a source, and looking for
// a padding byte that isn't zero. Each finding is told once per member.
void CheckMemberBytes(Check* check, const HeaderMember& member, FILE* source, const char* name) {
  ImageInput* image = &check->image;
  char* image_bytes = check->image_bytes;
  char* source_bytes = check->source_bytes;
  uint64_t data_left = member.size;
  uint64_t padding_left = PaddingBytes(member, check->header.summary.base_size);
  bool data_differs = false;
  bool padding_found = false;
  while (data_left > 0) {
    size_t chunk = data_left < kCopyBytes ? static_cast<size_t>(data_left) : kCopyBytes;
    uint64_t at = image->position;
    ReadImageBytes(image, image_bytes, chunk);
    if (source != nullptr && !data_differs) {
      if (fread(source_bytes, 1, chunk, source) != chunk) {
        ConsoleFail(Localized(kSourceReadFailed), name);
      }
      if (memcmp(image_bytes, source_bytes, chunk) != 0) {
        size_t i = 0;
        while (image_bytes[i] == source_bytes[i]) ++i;
        DecimalText offset;
        Problem(check, kSourceBytesDiffer, name, Decimal(at + i, &offset));
        data_differs = true;
      }
    }
    data_left -= chunk;
  }
  while (padding_left > 0) {
    size_t chunk = padding_left < kCopyBytes ? static_cast<size_t>(padding_left) : kCopyBytes;
    uint64_t at = image->position;
    ReadImageBytes(image, image_bytes, chunk);
    for (size_t i = 0; i < chunk && !padding_found; ++i) {
      if (image_bytes[i] != 0) {
        DecimalText offset;
        MemberProblem(check, kPaddingNotZero, member.label, Decimal(at + i, &offset));
        padding_found = true;
      }
    }
    padding_left -= chunk;
  }
}

// A member that shares an earlier member's blocks: those were read in turn
// and their padding checked; only the source's bytes are compared, against
// the blocks where they lie.
void CheckSharedBytes(Check* check, const HeaderMember& member, FILE* source, const char* name) {
  if (source == nullptr) return;
  uint64_t start = static_cast<uint64_t>(member.offset) * check->header.summary.base_size;
  uint64_t done = 0;
  while (done < member.size) {
    uint64_t left = member.size - done;
    size_t chunk = left < kCopyBytes ? static_cast<size_t>(left) : kCopyBytes;
    ReadImageBytesAt(&check->image, check->image_bytes, chunk, start + done);
    if (fread(check->source_bytes, 1, chunk, source) != chunk) {
      ConsoleFail(Localized(kSourceReadFailed), name);
    }
    if (memcmp(check->image_bytes, check->source_bytes, chunk) != 0) {
      size_t i = 0;
      while (check->image_bytes[i] == check->source_bytes[i]) ++i;
      DecimalText offset;
      Problem(check, kSourceBytesDiffer, name, Decimal(start + done + i, &offset));
      return;
    }
    done += chunk;
  }
}

}  // namespace

int CheckImage(const char* header_path, const char* image_path, const char* list_path,
               const char* directory) {
  Check check;
  check.problems = 0;
  check.directory = directory;
  size_t directory_bytes = directory != nullptr ? strlen(directory) + 1 : 0;
  check.member_path =
      static_cast<char*>(malloc(directory_bytes + PathBytesForName(kNameBufferBytes)));
  if (check.member_path == nullptr) {
    ConsoleFail(Localized(kBufferNotObtained), static_cast<long>(kNameBufferBytes));
  }
  ReadHeader(&check.header, header_path);
  const HeaderSummary& summary = check.header.summary;
  OpenImageInput(&check.image, image_path);
  check.list_path = list_path;
  check.list = nullptr;
  check.list_exhausted = false;
  if (list_path != nullptr) {
    check.list = OpenTextForReading(list_path, PathCode(LocaleNameCode()));
    if (check.list == nullptr) ConsoleFailPath(Localized(kListNotOpened), list_path);
  }

  uint64_t base = summary.base_size;
  uint64_t expected = summary.total_blocks * base;
  if (check.image.length != expected) {
    DecimalText found, said;
    char* shown = PathAsShown(image_path);
    Problem(&check, kImageLengthDiffers, shown != nullptr ? shown : image_path,
            Decimal(check.image.length, &found), Decimal(expected, &said));
    free(shown);
  }

  const HeaderMember& member = check.member;
  char* name = check.name;
  for (uint32_t i = 0; i < summary.member_count; ++i) {
    GetHeaderMember(check.header, i, &check.member);
    FILE* source = OpenSource(&check, member, name);
    // Members lie back to back, so the image is read straight through
    // until the first member it doesn't hold whole.
    uint64_t end = (static_cast<uint64_t>(member.offset) + member.blocks) * base;
    if (end > check.image.length) {
      MemberProblem(&check, kMemberBeyondEnd, member.label);
    } else if (member.shares) {
      CheckSharedBytes(&check, member, source, name);
    } else {
      CheckMemberBytes(&check, member, source, name);
    }
    if (source != nullptr) fclose(source);
  }
  while (check.list != nullptr && !check.list_exhausted &&
         ReadListEntry(check.list, list_path, name) > 0) {
    Problem(&check, kSourceNotInHeader, name);
  }

  if (check.list != nullptr) fclose(check.list);
  CloseImageInput(&check.image);
  ReleaseHeader(&check.header);
  free(check.member_path);
  return TellVerdict(check.problems);
}

int TellVerdict(uint64_t problems) {
  DecimalText count;
  if (problems == 0) {
    ConsolePrint("%s", Localized(kCheckPassed));
  } else {
    ConsolePrint(Localized(kCheckFailed), Decimal(problems, &count));
  }
  ConsolePrint("\n\n");
  // A verdict nobody received proves nothing.
  return problems == 0 && !ConsoleOutputFailed() ? 0 : 1;
}
