/* Scalar types, handles, message parameters and the helpers that pack and unpack them.
 * Integers keep the platform's widths (ULONG is 32 bits); handles, message parameters and
 * results are pointer-sized so that pointers travel through them unchanged. */
#ifndef PL_TYPES_H
#define PL_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define PL_EXTERN_C extern "C"
#define PL_BEGIN_DECLS extern "C" {
#define PL_END_DECLS }
#else
#define PL_EXTERN_C
#define PL_BEGIN_DECLS
#define PL_END_DECLS
#endif

/* Exported from a module, so that DosQueryProcAddr finds it by name. */
#define PL_EXPORT PL_EXTERN_C __attribute__((visibility("default")))

typedef void VOID;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef uint8_t BYTE;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uintptr_t ULONG_PTR;
typedef uint32_t BOOL;
typedef ULONG APIRET;

typedef char *PSZ;
typedef const char *PCSZ;
typedef char *PCH;
typedef char *PCHAR;
typedef BYTE *PBYTE;
typedef void *PVOID;
typedef ULONG *PULONG;
typedef LONG *PLONG;
typedef USHORT *PUSHORT;
typedef SHORT *PSHORT;
typedef BOOL *PBOOL;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef ULONG_PTR LHANDLE;
#define NULLHANDLE ((LHANDLE)0)

typedef ULONG TID;          /* thread id, 1 and up */
typedef ULONG PID;          /* process id */
typedef TID *PTID;
typedef PID *PPID;
typedef LHANDLE HMODULE;    /* 0 is the program's own module */
typedef HMODULE *PHMODULE;
typedef ULONG HDIR;         /* directory search handle */
typedef HDIR *PHDIR;
typedef ULONG HFILE;
typedef HFILE *PHFILE;

typedef LHANDLE HWND;
typedef LHANDLE HAB;        /* anchor block: a thread's connection to the window system */
typedef LHANDLE HMQ;        /* message queue */
typedef LHANDLE HPOINTER;   /* icon or pointer */
typedef HWND *PHWND;

typedef void *MPARAM;       /* message parameter */
typedef void *MRESULT;      /* message result */
typedef MPARAM *PMPARAM;

typedef int (*PFN)(void);   /* what DosQueryProcAddr hands out; cast to the real type */

/* Packing into and unpacking from message parameters and results. A "short" is the low or
 * high 16 bits of the low 32 bits. */
#define MPVOID ((MPARAM)0)
#define MPFROMP(p) ((MPARAM)(void *)(p))
#define MPFROMHWND(h) ((MPARAM)(ULONG_PTR)(h))
#define MPFROMCHAR(c) ((MPARAM)(ULONG_PTR)(USHORT)(UCHAR)(c))
#define MPFROMSHORT(s) ((MPARAM)(ULONG_PTR)(USHORT)(s))
#define MPFROM2SHORT(s1, s2) ((MPARAM)(ULONG_PTR)(((ULONG)(USHORT)(s1)) | (((ULONG)(USHORT)(s2)) << 16)))
#define MPFROMSH2CH(s, c1, c2) MPFROM2SHORT((s), ((USHORT)(UCHAR)(c1)) | (((USHORT)(UCHAR)(c2)) << 8))
#define MPFROMLONG(l) ((MPARAM)(ULONG_PTR)(ULONG)(l))

#define PVOIDFROMMP(mp) ((void *)(mp))
#define HWNDFROMMP(mp) ((HWND)(ULONG_PTR)(mp))
#define CHAR1FROMMP(mp) ((UCHAR)(ULONG_PTR)(mp))
#define CHAR2FROMMP(mp) ((UCHAR)(((ULONG_PTR)(mp)) >> 8))
#define CHAR3FROMMP(mp) ((UCHAR)(((ULONG_PTR)(mp)) >> 16))
#define CHAR4FROMMP(mp) ((UCHAR)(((ULONG_PTR)(mp)) >> 24))
#define SHORT1FROMMP(mp) ((USHORT)(ULONG_PTR)(mp))
#define SHORT2FROMMP(mp) ((USHORT)(((ULONG_PTR)(mp)) >> 16))
#define LONGFROMMP(mp) ((ULONG)(ULONG_PTR)(mp))

#define MRFROMP(p) ((MRESULT)(void *)(p))
#define MRFROMSHORT(s) ((MRESULT)(ULONG_PTR)(USHORT)(s))
#define MRFROM2SHORT(s1, s2) ((MRESULT)(ULONG_PTR)(((ULONG)(USHORT)(s1)) | (((ULONG)(USHORT)(s2)) << 16)))
#define MRFROMLONG(l) ((MRESULT)(ULONG_PTR)(ULONG)(l))
#define PVOIDFROMMR(mr) ((void *)(mr))
#define SHORT1FROMMR(mr) ((USHORT)(ULONG_PTR)(mr))
#define SHORT2FROMMR(mr) ((USHORT)(((ULONG_PTR)(mr)) >> 16))
#define LONGFROMMR(mr) ((ULONG)(ULONG_PTR)(mr))

#define MAKEULONG(l, h) ((ULONG)(((USHORT)(l)) | (((ULONG)(USHORT)(h)) << 16)))
#define LOUSHORT(l) ((USHORT)((ULONG)(l)))
#define HIUSHORT(l) ((USHORT)(((ULONG)(l)) >> 16))

typedef struct _POINTL {
  LONG x; /* virtual pixels from the left */
  LONG y; /* virtual pixels from the bottom */
} POINTL, *PPOINTL;

typedef struct _RECTL {
  LONG xLeft;   /* inclusive */
  LONG yBottom; /* inclusive */
  LONG xRight;  /* exclusive */
  LONG yTop;    /* exclusive */
} RECTL, *PRECTL;

#endif
