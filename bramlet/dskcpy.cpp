/* The disk image engine: one read or write pass over a whole diskette, one track per device
 * call, with the module state that the pass and the dialog share. */
#include <memory>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bramlet.h"

#define MB_PROMPT (MB_SYSTEMMODAL | MB_WARNING | MB_OKCANCEL) /* 0x1021 */
#define MB_REPORT (MB_SYSTEMMODAL | MB_WARNING | MB_OK)       /* 0x1020 */

static const char SOURCE_PROMPT[] = "Please place SOURCE disk in drive ";
static const char TARGET_PROMPT[] = "Please place TARGET disk in drive ";

static const char TARGET_SPOILED[] = "TARGET incomplete, made unusable";
static const char TARGET_UNSAFE[] = "TARGET incomplete: do NOT use it";
static const char TARGET_UNTOUCHED[] = "TARGET disk not written";
static const char SOURCE_MISSING[] = "No SOURCE image";

// Four bytes hold a two-letter drive name and its terminator; the dialog copies at most 3 bytes
// into it through `drive`.
static CHAR drive_text[4] = "A:";

HWND wmain = 0;
HWND wdlg = 0;
volatile LONG stop_thread = 0;
PSZ drive = drive_text;
volatile LONG choice = 1;
volatile LONG verify = 1;
HFILE dHandle = 0;
volatile LONG gotSource = 0;
BSPBLK sourceParms;
BSPBLK targetParms;
USHORT sourceTracks;
USHORT bytesPerTrack;
USHORT sizeofLayoutElement;
PTRACKLAYOUT sourceLayout = NULL;
PBYTE *sourceBuffer = NULL;
// Set once a write pass has issued a track call to the target, and cleared when the pass
// completes. Pass_Stopped and Pass_Failed read it to choose between the untouched, spoiled and
// unsafe texts.
volatile LONG targetIncomplete = 0;
USHORT _DosError;
BYTE _lockCmd = 0;
ULONG _fmtData = 0;
// Lock_Call passes these lengths as they stand, so a lock or unlock uses whatever the previous
// Get_Params_Of or Track_Call left in them, or 1 each before any such call.
ULONG _ParmLengthMax = 1, _ParmLengthInOut = 1, _DataLengthMax = 1, _DataLengthInOut = 1;

// Choice 1 is a read pass, so it asks for the source disk; any other value asks for the target.
static PCSZ Prompt_Text(void) { return choice == 1 ? SOURCE_PROMPT : TARGET_PROMPT; }

static VOID Set_Progress(ULONG percent)
{
  WinSendDlgItemMsg(wdlg, ID_PROGRESS, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_RANGEVALUE),
                    MPFROMLONG(percent));
}

VOID Show_Formating(BOOL show) { WinShowWindow(WinWindowFromID(wdlg, ID_FORMATING), show); }

VOID Set_Status_Text(PCSZ text) { WinSetDlgItemText(wdlg, ID_STATUS, text); }

/* After each track: the bar and the status line show the tracks done of the whole. */
static VOID Show_Tracks_Done(ULONG done)
{
  CHAR text[40];
  // Layout_Fits guarantees at least one track, so the division is safe. For example, with 160
  // tracks, done = 80 gives 80 * 100 / 160 = 50 percent.
  Set_Progress(done * 100 / sourceTracks);
  snprintf(text, sizeof text, "Track %lu of %u", (unsigned long)done, (unsigned)sourceTracks);
  Set_Status_Text(text);
}

static APIRET Lock_Call(HFILE hf, ULONG function)
{
  // Sends the one-byte `_lockCmd` as the parameter packet, with `sourceParms` as the data area.
  return DosDevIOCtl(hf, IOCTL_DISK, function, &_lockCmd, _ParmLengthMax, &_ParmLengthInOut, &sourceParms,
                     _DataLengthMax, &_DataLengthInOut);
}

static APIRET Get_Params_Of(HFILE hf, BYTE which, BSPBLK *parms)
{
  // The first byte selects which parameter block the device builds. Get_Params asks for the
  // medium's block, and writetarget asks for the drive's block when the target is blank.
  BYTE parm[2] = {which, 0};
  _ParmLengthMax = sizeof parm;
  _ParmLengthInOut = sizeof parm;
  _DataLengthMax = sizeof(BSPBLK);
  _DataLengthInOut = sizeof(BSPBLK);
  return DosDevIOCtl(hf, IOCTL_DISK, DSK_GETDEVICEPARAMS, parm, _ParmLengthMax, &_ParmLengthInOut, parms,
                     _DataLengthMax, &_DataLengthInOut);
}

static APIRET Get_Params(HFILE hf, BSPBLK *parms) { return Get_Params_Of(hf, BUILD_BPB_FROM_MEDIUM, parms); }

static APIRET Track_Call(HFILE hf, ULONG function, PVOID parms, PVOID data, ULONG dataLength)
{
  // Every track packet is sent with a parameter length of 4. Only the data length varies from call
  // to call.
  _ParmLengthMax = 4;
  _ParmLengthInOut = 4;
  _DataLengthMax = dataLength;
  _DataLengthInOut = dataLength;
  return DosDevIOCtl(hf, IOCTL_DISK, function, parms, _ParmLengthMax, &_ParmLengthInOut, data, _DataLengthMax,
                     &_DataLengthInOut);
}

/* The image holds whole cylinders and its sizes fit the module's 16-bit counts; anything else
 * (including a block with no heads or sectors) is a layout the module does not copy. */
static BOOL Layout_Fits(const BSPBLK *p)
{
  ULONG tracks;
  // A zero in any of these fields would make a later division zero or the image empty.
  if (p->usBytesPerSector == 0 || p->usSectorsPerTrack == 0 || p->cHeads == 0 || p->cSectors == 0) return FALSE;
  // One track must fit the USHORT `bytesPerTrack`. For example, 18 sectors of 512 bytes is 9216,
  // which passes.
  if ((ULONG)p->usSectorsPerTrack * p->usBytesPerSector > 0xFFFF) return FALSE;
  // The layout packet's size must fit the USHORT `sizeofLayoutElement`. For example, 18 sectors
  // gives 13 + 4 * 17 = 81.
  if (13 + 4 * ((ULONG)p->usSectorsPerTrack - 1) > 0xFFFF) return FALSE;
  if (p->cSectors % p->usSectorsPerTrack != 0) return FALSE;
  tracks = p->cSectors / p->usSectorsPerTrack;
  // For example, 2880 sectors at 18 per track gives 160 tracks, and 160 % 2 heads is 0. The image
  // therefore holds 80 whole cylinders, which the cylinder loops below rely on.
  return tracks % p->cHeads == 0;
}

static ULONG Medium_Bytes(const BSPBLK *p)
{
  // When the 16-bit count is 0, the large count is used instead. For example, 2880 * 512 = 1474560
  // bytes.
  return (p->cSectors ? (ULONG)p->cSectors : p->cLargeSectors) * p->usBytesPerSector;
}

PVOID Alloc(ULONG num, ULONG size)
{
  // calloc zeroes the block, so the track slots of `sourceBuffer` start as NULL. Free_Image can
  // therefore free a partly filled array, because free of NULL does nothing.
  PVOID p = calloc(num, size);
  _DosError = p ? NO_ERROR : ERROR_NOT_ENOUGH_MEMORY;
  return p;
}

VOID Free_Image(void)
{
  ULONG t;
  // The held flag drops before anything is released, so the image is never marked complete while
  // it is being freed.
  gotSource = 0;
  if (sourceBuffer) {
    for (t = 0; t < sourceTracks; t++) free(sourceBuffer[t]);
    free(sourceBuffer);
    sourceBuffer = NULL;
  }
  free(sourceLayout);
  sourceLayout = NULL;
}

VOID Release_Drive(void)
{
  // After the first call `dHandle` is 0, so a repeated call does nothing.
  if (dHandle == 0) return;
  Lock_Call(dHandle, DSK_UNLOCKDRIVE);
  DosClose(dHandle);
  dHandle = 0;
}

BYTE fmttbl_bytessec(USHORT bytesPerSec)
{
  switch (bytesPerSec) {
  case 128:
    return 0;
  case 256:
    return 1;
  case 512:
    return 2;
  case 1024:
    return 3;
  default:
    // The error reaches writetarget through `_DosError`, which then skips the whole track loop.
    _DosError = ERROR_BAD_FORMAT;
    return 0xFF;
  }
}

LONG bspblkcmp(const BSPBLK *blk1, const BSPBLK *blk2)
{
  // The copies have their reserved bytes cleared, so those bytes never decide the comparison. The
  // result is 0 only for equal blocks.
  BSPBLK a = *blk1, b = *blk2;
  memset(a.abReserved, 0, sizeof a.abReserved);
  memset(b.abReserved, 0, sizeof b.abReserved);
  return memcmp(&a, &b, sizeof a);
}

HFILE opendrive(PSZ drv)
{
  ULONG action;
  for (;;) {
    // The handle is stored straight into `dHandle`, so Kill_Thread and Release_Drive can find a
    // drive a running pass has open.
    _DosError = DosOpen(drv, &dHandle, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                        OPEN_FLAGS_DASD | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE, NULL);
    if (_DosError != ERROR_NOT_READY) break;
    // Only a drive that is not ready brings up the prompt again. Pressing OK retries the open;
    // Cancel leaves ERROR_NOT_READY in `_DosError`, and the function returns 0.
    if (WinMessageBox(wmain, 0, Prompt_Text(), NULL, 1, MB_PROMPT) != MBID_OK) break;
  }
  if (_DosError != NO_ERROR) {
    dHandle = 0;
    return 0;
  }
  return dHandle;
}

APIRET readsource(HFILE hf)
{
  USHORT c, h, i;
  ULONG t;
  // Any earlier image goes first, so a read that fails part way leaves no image and `gotSource`
  // stays 0.
  Free_Image();
  _DosError = Get_Params(hf, &sourceParms);
  if (_DosError != NO_ERROR) return _DosError;
  if (!Layout_Fits(&sourceParms)) return _DosError = ERROR_BAD_FORMAT;

  sourceTracks = sourceParms.cSectors / sourceParms.usSectorsPerTrack;
  bytesPerTrack = sourceParms.usSectorsPerTrack * sourceParms.usBytesPerSector;
  // The layout packet has one 4-byte entry per sector beyond the first. For example, 18 sectors
  // gives 81 bytes.
  sizeofLayoutElement = 13 + 4 * (sourceParms.usSectorsPerTrack - 1);

  sourceLayout = (PTRACKLAYOUT)Alloc(1, sizeofLayoutElement);
  if (!sourceLayout) return _DosError;
  sourceLayout->bCommand = 1;
  sourceLayout->usFirstSector = 0;
  sourceLayout->cSectors = sourceParms.usSectorsPerTrack;
  for (i = 0; i < sourceParms.usSectorsPerTrack; i++) {
    // Sectors are numbered from 1, and every sector is given the source's sector size.
    sourceLayout->TrackTable[i].usSectorNumber = i + 1;
    sourceLayout->TrackTable[i].usSectorSize = sourceParms.usBytesPerSector;
  }
  sourceBuffer = (PBYTE *)Alloc(sourceTracks, sizeof(PBYTE));
  if (!sourceBuffer) {
    Free_Image();
    return _DosError = ERROR_NOT_ENOUGH_MEMORY;
  }

  // A cylinder's first track is c * heads. For example, with 160 tracks and 2 heads, cylinders 0
  // to 79 are read, and the last track index is 159.
  for (c = 0; (t = (ULONG)c * sourceParms.cHeads) < sourceTracks; c++) {
    sourceLayout->usCylinder = c;
    for (h = 0; h < sourceParms.cHeads; h++) {
      sourceLayout->usHead = h;
      sourceBuffer[t + h] = (PBYTE)Alloc(1, bytesPerTrack);
      if (!sourceBuffer[t + h]) {
        Free_Image();
        return _DosError = ERROR_NOT_ENOUGH_MEMORY;
      }
      _DosError = Track_Call(hf, DSK_READTRACK, sourceLayout, sourceBuffer[t + h], bytesPerTrack);
      if (_DosError != NO_ERROR) {
        // The code is saved across Free_Image so the read's own failure is what gets reported.
        APIRET rc = _DosError;
        Free_Image();
        return _DosError = rc;
      }
      // A stop is honoured only after a whole track. The thread then ends here with a partial
      // image and `gotSource` still 0, which Kill_Thread frees afterwards.
      if (stop_thread) DosExit(EXIT_THREAD, 0);
      Show_Tracks_Done(t + h + 1);
    }
  }
  gotSource = 1;
  return _DosError = NO_ERROR;
}

APIRET writetarget(HFILE hf)
{
  BOOL needFormat = FALSE;
  PTRACKFORMAT trkfmt = NULL;
  /* the format packet goes also when a stop ends the thread in the middle of the pass */
  std::unique_ptr<void, void (*)(void *)> trkfmt_owner(NULL, free);
  BSPBLK driveParms;
  ULONG sizeofTrkfmt, t;
  USHORT c, h, i, n;
  BYTE sizeCode = 0;

  targetIncomplete = 0;
  _DosError = Get_Params(hf, &targetParms);
  // Only ERROR_NOT_DOS_DISK counts as a blank medium that needs formatting. Any other failure
  // returns before the target is touched.
  needFormat = _DosError == ERROR_NOT_DOS_DISK;
  if (needFormat) {
    /* A blank medium takes no more than its drive's standard medium holds: a bigger source is
     * the wrong format for it, as it is for a formatted target, and nothing is written. */
    _DosError = Get_Params_Of(hf, BUILD_BPB_FOR_DRIVE, &driveParms);
    if (_DosError == NO_ERROR && Medium_Bytes(&driveParms) < Medium_Bytes(&sourceParms))
      _DosError = BRAMLET_WRONG_FORMAT;
  } else if (_DosError == NO_ERROR) {
    // A formatted target must match the source's parameter block exactly, apart from the reserved
    // bytes.
    if (bspblkcmp(&sourceParms, &targetParms) != 0) _DosError = BRAMLET_WRONG_FORMAT;
  } else {
    return _DosError;
  }
  if (_DosError == NO_ERROR && needFormat) {
    Show_Formating(TRUE);
    n = sourceParms.usSectorsPerTrack;
    sizeofTrkfmt = 13 + 4 * ((ULONG)n - 1);
    trkfmt = (PTRACKFORMAT)Alloc(1, sizeofTrkfmt);
    if (!trkfmt) return _DosError;
    trkfmt_owner.reset(trkfmt);
    trkfmt->bCommand = 1;
    trkfmt->cSectors = n;
    // Every sector gets the same size code. For 512-byte sectors that code is 2.
    sizeCode = fmttbl_bytessec(sourceParms.usBytesPerSector);
    for (i = 0; i < n; i++) {
      trkfmt->FormatTable[i].idSector = (BYTE)(i + 1);
      trkfmt->FormatTable[i].bBytesSector = sizeCode;
    }
  }

  if (_DosError == NO_ERROR) {
    for (c = 0; (t = (ULONG)c * sourceParms.cHeads) < sourceTracks; c++) {
      for (h = 0; h < sourceParms.cHeads; h++) {
        // The single layout packet is reused for every track, and only its cylinder and head
        // change.
        sourceLayout->usCylinder = c;
        sourceLayout->usHead = h;
        if (needFormat) {
          trkfmt->usHead = h;
          trkfmt->usCylinder = c;
          // Each format entry carries the current cylinder and head, truncated to a byte.
          for (i = 0; i < trkfmt->cSectors; i++) {
            trkfmt->FormatTable[i].bHead = (BYTE)h;
            trkfmt->FormatTable[i].bCylinder = (BYTE)c;
          }
          _DosError = Track_Call(hf, DSK_FORMATVERIFY, trkfmt, &_fmtData, sizeof _fmtData);
          /* Noted before any other call: once a track call has been made the target has changed. */
          targetIncomplete = 1;
          if (_DosError != NO_ERROR) break;
        }
        _DosError = Track_Call(hf, DSK_WRITETRACK, sourceLayout, sourceBuffer[t + h], bytesPerTrack);
        targetIncomplete = 1;
        if (_DosError != NO_ERROR) break;
        if (verify) {
          _DosError = Track_Call(hf, DSK_VERIFYTRACK, sourceLayout, sourceBuffer[t + h], bytesPerTrack);
          if (_DosError != NO_ERROR) break;
        }
        if (stop_thread) DosExit(EXIT_THREAD, 0);
        Show_Tracks_Done(t + h + 1);
      }
      // A failure inside the head loop breaks only that loop, so this check ends the cylinder loop
      // too.
      if (_DosError != NO_ERROR) break;
    }
    // Only a pass that reaches the end clears the mark and hides the formatting label. After a
    // failure, error() hides the label instead.
    if (_DosError == NO_ERROR) {
      targetIncomplete = 0;
      Show_Formating(FALSE);
    }
  }
  return _DosError;
}

APIRET Spoil_Target(HFILE hf)
{
  TRACKLAYOUT boot;
  // Alloc overwrites `_DosError`, so the pass's own code is restored afterwards. error() then
  // reports the original failure and not this write.
  USHORT code = _DosError;
  PBYTE zeros = (PBYTE)Alloc(1, sourceParms.usBytesPerSector);
  APIRET rc = _DosError;
  if (zeros) {
    // Zeroing the packet puts the write on cylinder 0, head 0, and the layout holds a single
    // sector numbered 1.
    memset(&boot, 0, sizeof boot);
    boot.bCommand = 1;
    boot.cSectors = 1;
    boot.TrackTable[0].usSectorNumber = 1;
    boot.TrackTable[0].usSectorSize = sourceParms.usBytesPerSector;
    rc = Track_Call(hf, DSK_WRITETRACK, &boot, zeros, sourceParms.usBytesPerSector);
    free(zeros);
  }
  _DosError = code;
  return rc;
}

VOID Pass_Stopped(HFILE hf)
{
  Show_Formating(FALSE);
  if (choice == 2) {
    if (!targetIncomplete) Set_Status_Text(TARGET_UNTOUCHED);
    else Set_Status_Text(hf != 0 && Spoil_Target(hf) == NO_ERROR ? TARGET_SPOILED : TARGET_UNSAFE);
  } else if (!gotSource) {
    Set_Status_Text(SOURCE_MISSING);
  }
  targetIncomplete = 0;
}

APIRET error(HFILE hf)
{
  // The code is saved because Alloc below overwrites `_DosError`. It is restored afterwards so the
  // caller still sees it.
  USHORT code = _DosError;
  PCHAR text;
  ULONG length = 0;
  /* A failure while a stop is under way is the stop's doing: the stop request releases the drive. */
  if (stop_thread) DosExit(EXIT_THREAD, 0);
  if (code == BRAMLET_WRONG_FORMAT) {
    WinMessageBox(wmain, 0, "The TARGET disk is not the correct format!", NULL, 1, MB_REPORT);
  } else {
    text = (PCHAR)Alloc(1, BRAMLET_TEXT_SIZE);
    /* a stop while the box is up ends the thread inside WinMessageBox: the text goes then too */
    std::unique_ptr<void, void (*)(void *)> text_owner(text, free);
    if (text) {
      /* One byte short of the buffer, so the zero fill always ends the text. */
      DosGetMessage(NULL, 0, text, BRAMLET_TEXT_SIZE - 1, code, BRAMLET_MESSAGE_FILE, &length);
      WinMessageBox(wmain, 0, text, NULL, 1, MB_REPORT);
    } else {
      WinMessageBox(wmain, 0, "Error text unavailable !", NULL, 1, MB_REPORT);
    }
  }
  _DosError = code;
  Show_Formating(FALSE);
  if (hf != 0) {
    Lock_Call(hf, DSK_UNLOCKDRIVE);
    DosClose(hf);
    // `dHandle` is cleared only when it is the handle just closed, so Release_Drive does not close
    // it a second time. A call with 0, as after a failed thread start, closes nothing.
    if (hf == dHandle) dHandle = 0;
  }
  return 0;
}

/* Reports a pass that did not end well; a write that had begun leaves its target marked first. */
static APIRET Pass_Failed(HFILE hf)
{
  // When a stop is under way, error() ends the thread, so that case is left to Pass_Stopped. Here
  // the target is spoiled only for a failed write that has begun.
  BOOL abandon = choice == 2 && targetIncomplete && hf != 0 && !stop_thread;
  if (abandon) Spoil_Target(hf);
  error(hf);
  if (choice == 2) {
    // An untouched target is reported as not written. A spoil attempt gives the spoiled text, and
    // any other changed target gives the unsafe text.
    Set_Status_Text(!targetIncomplete ? TARGET_UNTOUCHED : abandon ? TARGET_SPOILED : TARGET_UNSAFE);
  } else if (!gotSource) {
    Set_Status_Text(SOURCE_MISSING);
  }
  return 0;
}

static VOID Tell_Pass_Done(void)
{
  CHAR text[40];
  if (choice == 1) snprintf(text, sizeof text, "SOURCE read: %u tracks", (unsigned)sourceTracks);
  else
    snprintf(text, sizeof text, verify ? "Copied and verified: %u tracks" : "Copied, not verified: %u tracks",
             (unsigned)sourceTracks);
  Set_Status_Text(text);
}

APIRET dskcpy(void)
{
  HFILE hf;
  DosError(FERR_DISABLEHARDERR);
  targetIncomplete = 0;
  /* A write needs a complete image; the dialog offers Write only then. */
  if (choice == 2 && !gotSource) return 0;
  // Cancel ends the pass before the drive is opened, so nothing changes.
  if (WinMessageBox(wmain, 0, "", Prompt_Text(), 1, MB_PROMPT) != MBID_OK) return 0;
  Set_Progress(0);
  Set_Status_Text("");

  hf = opendrive(drive);
  // Nothing is open yet, so Pass_Failed is given 0 and only shows the error in `_DosError`.
  if (hf == 0) return Pass_Failed(0);
  _DosError = Lock_Call(hf, DSK_LOCKDRIVE);
  if (_DosError != NO_ERROR) return Pass_Failed(hf);
  if ((choice == 1 ? readsource(hf) : writetarget(hf)) != NO_ERROR) return Pass_Failed(hf);
  _DosError = Lock_Call(hf, DSK_UNLOCKDRIVE);
  if (_DosError != NO_ERROR) return Pass_Failed(hf);
  // The handle is closed here and `dHandle` cleared, so a later Release_Drive finds no drive to
  // close.
  DosClose(hf);
  dHandle = 0;
  Tell_Pass_Done();
  return _DosError;
}
