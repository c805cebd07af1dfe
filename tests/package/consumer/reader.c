/* Reads each member back from the image by the header's macros and checks
   it against the file it came from, byte for byte, padding included; finds
   each one by name in the index, which must agree with the macros. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "assets.h"
#include "assets.h" /* the include guard allows it twice */
#include "assets_index.h"

static int check(FILE *image, const char *name, long offset, long padded, long size) {
  char path[512];
  FILE *member;
  long i;
  int bad = 0;
  sprintf(path, "%s%s", DATA_FOLDER, name);
  member = fopen(path, "rb");
  if (member == NULL || fseek(image, offset, SEEK_SET) != 0) {
    printf("%s: cannot open\n", name);
    return 1;
  }
  if (padded % BASESIZE_assets_h != 0 || padded < size || padded - size >= BASESIZE_assets_h) {
    printf("%s: padded size %ld for %ld bytes\n", name, padded, size);
    bad = 1;
  }
  for (i = 0; i < padded; ++i) {
    int expected = i < size ? getc(member) : 0;
    if (getc(image) != expected) {
      printf("%s: byte %ld differs\n", name, i);
      bad = 1;
      break;
    }
  }
  if (getc(member) != EOF) {
    printf("%s: the member is longer than %ld bytes\n", name, size);
    bad = 1;
  }
  fclose(member);
  return bad;
}

static int indexed(const char *label, long offset, long size) {
  const struct brelvantor_member *member;
  for (member = MEMBERS_assets_h; member->label != NULL; ++member) {
    if (strcmp(member->label, label) == 0) {
      if ((long)member->offset == offset && (long)member->size == size) return 0;
      printf("%s: the index says %lu, %lu\n", label, member->offset, member->size);
      return 1;
    }
  }
  printf("%s: not in the index\n", label);
  return 1;
}

int main(void) {
  FILE *image = fopen(IMAGE_PATH, "rb");
  int bad;
  if (image == NULL) {
    printf("no image\n");
    return 1;
  }
  bad = check(image, "hello.txt", OFFSET_hello_txt, SECTERSIZE_hello_txt, TRUESIZE_hello_txt);
  bad |= check(image, "sub/numbers.bin", OFFSET_numbers_bin, SECTERSIZE_numbers_bin,
               TRUESIZE_numbers_bin);
  bad |= check(image, "empty.dat", OFFSET_empty_dat, SECTERSIZE_empty_dat, TRUESIZE_empty_dat);
  bad |= indexed("hello.txt", OFFSET_hello_txt, TRUESIZE_hello_txt);
  bad |= indexed("numbers.bin", OFFSET_numbers_bin, TRUESIZE_numbers_bin);
  bad |= indexed("empty.dat", OFFSET_empty_dat, TRUESIZE_empty_dat);
#ifdef OFFSET_kanji_bin
  /* In a folder named by the bytes 0x95 0x5C, a Shift-JIS character whose
     second byte is a backslash that marks no folder. */
  bad |= check(image, "\x95\\/kanji.bin", OFFSET_kanji_bin, SECTERSIZE_kanji_bin,
               TRUESIZE_kanji_bin);
  bad |= indexed("kanji.bin", OFFSET_kanji_bin, TRUESIZE_kanji_bin);
#endif
  fclose(image);
  printf(bad ? "members differ\n" : "all members read back\n");
  return bad;
}
