// Bounded copy and append, the one way text moves into Mivor's fixed buffers, and the one ASCII
// case folding names are compared and shown with.
#include "mivor.h"

#include <string.h>

ULONG Copy_Text(PSZ dst, PCSZ src, ULONG size)
{
  if (!size) return 0;
  dst[0] = 0;
  return Append_Text(dst, src, size);
}

/* A listed name is relative to its pane's directory; one that reads like a drive ("c:", "c:x")
 * is given as ".\c:x", so that it names itself and never another drive's file. A name too long
 * for that becomes "", which no call takes for a file. */
PCSZ Local_Name(PSZ buf, PCSZ name)
{
  if (!(name[0] && name[1] == ':') || strpbrk(name, "\\/")) return name;
  Copy_Text(buf, ".\\", TEXT_SIZE);
  return Append_Text(buf, name, TEXT_SIZE) ? buf : "";
}

ULONG Append_Text(PSZ dst, PCSZ src, ULONG size)
{
  if (!size) return 0;
  size_t used = strnlen(dst, size - 1);
  size_t room = size - 1 - used;
  size_t len = strlen(src);
  size_t n = len < room ? len : room;
  memcpy(dst + used, src, n);
  dst[used + n] = 0;
  return n == len;
}

int Upper_Char(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

void Upper_Case(PSZ text)
{
  for (; *text; text++) *text = (char)Upper_Char((UCHAR)*text);
}
