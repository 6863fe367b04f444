/* Direct disk access: a whole drive opened as one handle, the disk driver's device calls
 * (category 8) on it, and the system's message texts for result codes.
 *
 * A drive ("A:") stands for its image= file of the drive map, or the block device named there.
 * The packets are the driver's wire format: byte-packed and little-endian. */
#ifndef PL_DISK_H
#define PL_DISK_H

#include "pl/types.h"
#include "pl/dos.h"

PL_BEGIN_DECLS

/* Result codes of the disk driver and the message service, beside those of pl/dos.h. */
#ifndef ERROR_CRC
#define ERROR_CRC 23                /* verify found a track that differs from the data */
#endif
#ifndef ERROR_SECTOR_NOT_FOUND
#define ERROR_SECTOR_NOT_FOUND 27   /* a sector outside the medium, or of another size */
#endif
#ifndef ERROR_WRITE_FAULT
#define ERROR_WRITE_FAULT 29
#endif
#ifndef ERROR_READ_FAULT
#define ERROR_READ_FAULT 30
#endif
#ifndef ERROR_INVALID_CATEGORY
#define ERROR_INVALID_CATEGORY 117  /* a device call of a category the device does not have */
#endif
#ifndef ERROR_MR_MSG_TOO_LONG
#define ERROR_MR_MSG_TOO_LONG 316   /* the message was cut to fit the buffer */
#endif
#ifndef ERROR_MR_MID_NOT_FOUND
#define ERROR_MR_MID_NOT_FOUND 317  /* no message of that number in the file */
#endif
#ifndef ERROR_MR_UN_ACC_MSGF
#define ERROR_MR_UN_ACC_MSGF 318    /* the message file cannot be read */
#endif

/* DosOpen: what to do when the object exists or not (fsOpenFlags). */
#define OPEN_ACTION_FAIL_IF_EXISTS 0x0000
#define OPEN_ACTION_OPEN_IF_EXISTS 0x0001
#define OPEN_ACTION_REPLACE_IF_EXISTS 0x0002
#define OPEN_ACTION_FAIL_IF_NEW 0x0000
#define OPEN_ACTION_CREATE_IF_NEW 0x0010
/* DosOpen: access, sharing and flags (fsOpenMode). */
#define OPEN_ACCESS_READONLY 0x0000
#define OPEN_ACCESS_WRITEONLY 0x0001
#define OPEN_ACCESS_READWRITE 0x0002
#define OPEN_SHARE_DENYREADWRITE 0x0010 /* nobody else may open it: a second open fails with 32 */
#define OPEN_SHARE_DENYWRITE 0x0020
#define OPEN_SHARE_DENYREAD 0x0030
#define OPEN_SHARE_DENYNONE 0x0040
#define OPEN_FLAGS_DASD 0x8000           /* the name is a drive ("A:"): open the whole medium */
/* Action taken, as DosOpen reports it. */
#define FILE_EXISTED 0x0001

/* Opens a drive for direct access. Only OPEN_FLAGS_DASD opens are served: the name is a drive
 * letter and a colon. 0 and a handle; 21 when the drive has no medium (no image, no device);
 * 32 when it is open already, here or in another process; 15 for a name that is no drive;
 * 87 for an open without OPEN_FLAGS_DASD. A medium that cannot be written opens all the same
 * and answers writes and formats with 19, as a write-protected diskette does. */
APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile, ULONG ulAttribute,
               ULONG fsOpenFlags, ULONG fsOpenMode, PEAOP2 peaop2);
APIRET DosClose(HFILE hFile);

/* Device calls. The parameter packet of the track calls is read to the length its sector count
 * gives (callers declare 4); the data packet is bounded by its declared length. The in/out
 * lengths, when given, receive the bytes used. */
APIRET DosDevIOCtl(HFILE hDevice, ULONG category, ULONG function, PVOID pParams, ULONG cbParmLenMax,
                   PULONG pcbParmLen, PVOID pData, ULONG cbDataLenMax, PULONG pcbDataLen);

#define IOCTL_DISK 8
#define DSK_LOCKDRIVE 0x00        /* parameter: one byte 0 */
#define DSK_UNLOCKDRIVE 0x01      /* parameter: one byte 0 */
#define DSK_WRITETRACK 0x44       /* parameter: TRACKLAYOUT; data: the sectors */
#define DSK_FORMATVERIFY 0x45     /* parameter: TRACKFORMAT; data: four bytes 0 */
#define DSK_GETDEVICEPARAMS 0x63  /* parameter: two bytes (BUILD_BPB_, 0); data: BSPBLK; 26 when unformatted */
#define DSK_READTRACK 0x64        /* parameter: TRACKLAYOUT; data: receives the sectors */
#define DSK_VERIFYTRACK 0x65      /* parameter: TRACKLAYOUT; data: what the track must hold */

/* First byte of the DSK_GETDEVICEPARAMS parameter. */
#define BUILD_BPB_FROM_MEDIUM 1   /* the medium now in the drive */
#define BUILD_BPB_FOR_DRIVE 0     /* the drive's standard medium */

/* bDeviceType: the kind of drive. */
#define DEVTYPE_48TPI 0           /* 5.25", 360 KB */
#define DEVTYPE_96TPI 1           /* 5.25", 1.2 MB */
#define DEVTYPE_35 2              /* 3.5", 720 KB */
#define DEVTYPE_OTHER 7           /* 3.5", 1.44 MB, and drives of no standard size */
#define DEVTYPE_35_288 9          /* 3.5", 2.88 MB */
/* fsDeviceAttr. */
#define DEVATTR_NONREMOVABLE 0x0001
#define DEVATTR_CHANGELINE 0x0002

#pragma pack(push, 1)

/* Device parameters: the medium's BIOS parameter block and what the drive is. */
typedef struct _BSPBLK {
  USHORT usBytesPerSector;   /* sector size */
  BYTE bSectorsPerCluster;
  USHORT usReservedSectors;  /* sectors before the first FAT */
  BYTE cFATs;
  USHORT cRootEntries;
  USHORT cSectors;           /* sectors of the medium; 0 when cLargeSectors holds the count */
  BYTE bMedia;               /* media descriptor */
  USHORT usSectorsPerFAT;
  USHORT usSectorsPerTrack;
  USHORT cHeads;             /* tracks per cylinder */
  ULONG cHiddenSectors;
  ULONG cLargeSectors;       /* sectors of a medium of more than 65535 */
  BYTE abReserved[6];
  USHORT cCylinders;         /* cylinders of the medium */
  BYTE bDeviceType;          /* DEVTYPE_ */
  USHORT fsDeviceAttr;       /* DEVATTR_ */
} BSPBLK, *PBSPBLK;

/* One sector of a track layout. */
typedef struct _TRACKLAYOUTELEMENT {
  USHORT usSectorNumber;     /* 1 and up */
  USHORT usSectorSize;       /* bytes */
} TRACKLAYOUTELEMENT;

/* Parameter packet of read, write and verify track: 13 + 4 * (cSectors - 1) bytes. */
typedef struct _TRACKLAYOUT {
  BYTE bCommand;             /* 1: the sectors are numbered consecutively from 1 */
  USHORT usHead;
  USHORT usCylinder;
  USHORT usFirstSector;      /* index in TrackTable of the first sector to move */
  USHORT cSectors;           /* sectors to move */
  TRACKLAYOUTELEMENT TrackTable[1];
} TRACKLAYOUT, *PTRACKLAYOUT;

/* One sector of a format packet: its address mark. */
typedef struct _TRACKFORMATELEMENT {
  BYTE bCylinder;
  BYTE bHead;
  BYTE idSector;             /* 1 and up */
  BYTE bBytesSector;         /* size code: 0 = 128, 1 = 256, 2 = 512, 3 = 1024 bytes */
} TRACKFORMATELEMENT;

/* Parameter packet of format track: 13 + 4 * (cSectors - 1) bytes. */
typedef struct _TRACKFORMAT {
  BYTE bCommand;             /* 1 */
  USHORT usHead;
  USHORT usCylinder;
  USHORT usReserved;
  USHORT cSectors;
  TRACKFORMATELEMENT FormatTable[1];
} TRACKFORMAT, *PTRACKFORMAT;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(BSPBLK) == 36, "BSPBLK is the driver's 36-byte record");
static_assert(sizeof(TRACKLAYOUT) == 13, "TRACKLAYOUT holds one table entry in 13 bytes");
static_assert(sizeof(TRACKFORMAT) == 13, "TRACKFORMAT holds one table entry in 13 bytes");
static_assert(OPEN_FLAGS_DASD + OPEN_SHARE_DENYREADWRITE + OPEN_ACCESS_READWRITE == 0x8012, "DASD mode");
#else
_Static_assert(sizeof(BSPBLK) == 36, "BSPBLK is the driver's 36-byte record");
_Static_assert(sizeof(TRACKLAYOUT) == 13, "TRACKLAYOUT holds one table entry in 13 bytes");
_Static_assert(sizeof(TRACKFORMAT) == 13, "TRACKFORMAT holds one table entry in 13 bytes");
#endif

/* The system's text for a message number, from a message file: a bare name is looked for beside
 * the platform library, then beside the program. %1 to %9 take the insertion texts. The text is
 * not zero-terminated; *pcbMsg receives its length. When the number or the file is missing, the
 * buffer receives a text saying so and the answer is 317 or 318; 316 when the text was cut. */
APIRET DosGetMessage(PCHAR *pTable, ULONG cTable, PCHAR pBuf, ULONG cbBuf, ULONG msgnumber,
                     PCSZ pszFile, PULONG pcbMsg);

/* Diagnostics: every open, close and device call of direct disk access is reported, after it
 * has run, to the function set here (null stops it). It runs on the calling thread. */
#define PLDISK_OPEN 0x1000        /* function of an open event */
#define PLDISK_CLOSE 0x1001       /* function of a close event */
typedef struct _PLDISKEVENT {
  HFILE hf;
  CHAR chDrive;                   /* 'A' for A: */
  ULONG function;                 /* DSK_, PLDISK_OPEN or PLDISK_CLOSE */
  USHORT usCylinder;              /* of a track call */
  USHORT usHead;
  APIRET rc;
} PLDISKEVENT;
typedef VOID (*PFNPLDISKTRACE)(const PLDISKEVENT *pev, PVOID pUser);
VOID PlDiskSetTrace(PFNPLDISKTRACE pfn, PVOID pUser);

PL_END_DECLS

#endif
