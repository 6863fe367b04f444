// Bounded copy and append: the one way text moves into Mivor's fixed buffers.
#include "mivor.h"

#include <string.h>

ULONG Copy_Text(PSZ dst, PCSZ src, ULONG size)
{
  if (!size) return 0;
  dst[0] = 0;
  return Append_Text(dst, src, size);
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
