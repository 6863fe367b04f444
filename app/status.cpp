// The status line and its message catalogue: the catalogue stream beside the program, the
// lookup of a code, and the text it puts into control 344 of the main dialog.
#include "mivor.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#define TEXT_OFFSET 5 /* a catalogue text begins at the sixth character of its line */

static FILE *error_file;

void Enable_Status(PCSZ name)
{
  char file[TEXT_SIZE];
  Disable_Status();
  Config_Name(name, "TIC", file);
  error_file = file[0] ? PlOpenText(file, "r") : NULL;
}

void Disable_Status(void)
{
  FILE *file = error_file;
  if (!file) return;
  /* a lookup of the other thread finishes before the stream goes */
  flockfile(file);
  error_file = NULL;
  funlockfile(file);
  fclose(file);
}

/* Reads one catalogue line of at most 255 characters; the rest of a longer one is passed over,
 * so that its tail is never taken for a line of its own. */
static ULONG Read_Line(FILE *file, PSZ line)
{
  if (!fgets(line, TEXT_SIZE, file)) return 0;
  size_t len = strlen(line);
  if (len && line[len - 1] != '\n') {
    int c;
    while ((c = getc(file)) != EOF && c != '\n') {
    }
  }
  return 1;
}

static ULONG Line_Code_Is(PCSZ line, ULONG code)
{
  /* A line that starts with a digit is read here, as almost every line does; a number too long to
   * be read this way, and any other start (blanks, a sign), go to strtol, which reads the same. */
  if (line[0] >= '0' && line[0] <= '9') {
    unsigned long number = 0;
    PCSZ p = line;
    for (int digits = 0; *p >= '0' && *p <= '9' && digits < 9; p++, digits++) number = number * 10 + (ULONG)(*p - '0');
    if (!(*p >= '0' && *p <= '9')) return number == code;
  }
  char *end;
  long number = strtol(line, &end, 10);
  return end != line && number >= 0 && (unsigned long)number == code;
}

/* The conversions each format code is filled with: 's' a name, 'u' a 32-bit count. */
static PCSZ Format_Arguments(ULONG code)
{
  switch (code) {
  case 1000: return "ss";
  case 1010: return "s";
  case 1030: return "uu";
  default: return "";
  }
}

/* A catalogue format may ask for no more, and no other, arguments than its code is given;
 * widths and precisions up to a line's length are allowed, "*", "$" and length modifiers are not. */
static ULONG Format_Fits(PCSZ format, PCSZ kinds)
{
  for (PCSZ p = format; *p; p++) {
    if (*p != '%') continue;
    p++;
    if (*p == '%') continue;
    while (*p && strchr("-+ #0", *p)) p++;
    /* a width or precision beyond a line would make every update pad megabytes away */
    for (int field = 0; field < 2; field++) {
      ULONG number = 0;
      for (; *p >= '0' && *p <= '9'; p++)
        if ((number = number * 10 + (ULONG)(*p - '0')) >= TEXT_SIZE) return 0;
      if (field == 0 && *p == '.') p++;
      else break;
    }
    if (!*p || !*kinds) return 0;
    if (*kinds == 's' ? *p != 's' : !strchr("diuxXo", *p)) return 0;
    kinds++;
  }
  return 1;
}

/* A formatted text names its counts in the right number: "(a|b)" after a word is a for a count
 * of exactly 1 just before it, b for any other, and "(s)" is short for "(|s)"; so "%u file(s)"
 * reads "1 file" and "2 files". The text only ever gets shorter. */
static void Plural_Forms(PSZ text)
{
  PSZ out = text;
  int one = 0;
  for (PCSZ p = text; *p;) {
    if (*p >= '0' && *p <= '9') {
      PCSZ digits = p;
      while (*p >= '0' && *p <= '9') *out++ = *p++;
      one = p - digits == 1 && *digits == '1';
      continue;
    }
    PCSZ close = *p == '(' ? strchr(p, ')') : NULL;
    if (close && close - p <= 12 && !memchr(p, ' ', close - p)) {
      PCSZ bar = (PCSZ)memchr(p, '|', close - p);
      PCSZ first = p + 1, first_end = bar ? bar : p + 1;
      PCSZ other = bar ? bar + 1 : p + 1, other_end = close;
      PCSZ from = one ? first : other, to = one ? first_end : other_end;
      while (from < to) *out++ = *from++;
      p = close + 1;
      continue;
    }
    *out++ = *p++;
  }
  *out = 0;
}

void Show_Status(HWND hwndDlg, ULONG code, ...)
{
  char line[TEXT_SIZE];
  char format[TEXT_SIZE];
  ULONG found = 0;

  /* a file about to be copied or deleted: the one before it is done */
  if (code == 1000 || code == 1010) {
    va_list named;
    va_start(named, code);
    Progress_File(va_arg(named, PCSZ));
    va_end(named);
  }
  FILE *file = error_file;
  if (!file) return;
  /* no platform call while the stream is locked, so a Stop cannot leave it locked */
  flockfile(file);
  rewind(file);
  while (Read_Line(file, line)) {
    if (Line_Code_Is(line, code)) {
      found = 1;
      break;
    }
  }
  funlockfile(file);

  PSZ text = line;
  if (found) {
    size_t len = strlen(line);
    if (len && line[len - 1] == '\n') line[--len] = 0;
    text = len > TEXT_OFFSET ? line + TEXT_OFFSET : line + len;
    if (code >= 1000) {
      Copy_Text(format, text, TEXT_SIZE);
      if (Format_Fits(format, Format_Arguments(code))) {
        va_list args;
        va_start(args, code);
        vsnprintf(text, TEXT_SIZE - (text - line), format, args);
        va_end(args);
        if (strchr(format, '(')) Plural_Forms(text);
      }
    }
  } else {
    snprintf(line, sizeof line, "Code not Found ! %lu", (unsigned long)code);
  }
  WinSetDlgItemText(hwndDlg, ID_STATUS, text);
}

ULONG Message_Box(PCSZ text, PCSZ caption, ULONG style)
{
  return WinMessageBox(win_parent ? wmain : HWND_DESKTOP, 0, text, caption, 1, style | MB_SYSTEMMODAL);
}
