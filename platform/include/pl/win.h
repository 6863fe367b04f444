/* The window system: anchor blocks and queues, windows, messages, dialogs from resource
 * templates, controls, menus and message boxes.
 *
 * Coordinates are virtual pixels with the origin at the lower left. A character cell is 8 x 16
 * pixels and a dialog unit is 2 x 2 pixels, so a cell is 4 x 8 dialog units. A window's
 * rectangle is relative to its parent; a top-level window's rectangle is its client area, and
 * the frame (border and title bar) is drawn around it. */
#ifndef PL_WIN_H
#define PL_WIN_H

#include "pl/types.h"

PL_BEGIN_DECLS

typedef MRESULT (*PFNWP)(HWND, ULONG, MPARAM, MPARAM);

/* Special windows. */
#define HWND_DESKTOP ((HWND)1)
#define HWND_OBJECT ((HWND)2)
#define HWND_TOP ((HWND)3)
#define HWND_BOTTOM ((HWND)4)

/* One queued message. */
typedef struct _QMSG {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
  ULONG time; /* milliseconds, monotonic */
  POINTL ptl; /* pointer position on the screen when the message was made */
} QMSG, *PQMSG;

/* Message parameters wider than two shorts: a list index and a length or flags. The low
 * 32 bits carry the first value, the high 32 bits the second. */
#define MPFROM2LONG(l1, l2) ((MPARAM)(ULONG_PTR)(((ULONGLONG)(ULONG)(l1)) | (((ULONGLONG)(ULONG)(l2)) << 32)))
#define LONG1FROMMP(mp) ((LONG)(ULONG)(ULONG_PTR)(mp))
#define LONG2FROMMP(mp) ((LONG)(ULONG)(((ULONGLONG)(ULONG_PTR)(mp)) >> 32))

/* ---- Messages ----------------------------------------------------------------------------- */
#define WM_NULL 0x0000
#define WM_CREATE 0x0001       /* mp1: control data, mp2: 0 */
#define WM_DESTROY 0x0002
#define WM_ENABLE 0x0003       /* mp1: TRUE when enabled */
#define WM_SHOW 0x0004         /* mp1: TRUE when shown */
#define WM_MOVE 0x0005
#define WM_SIZE 0x0006
#define WM_SETFOCUS 0x0007     /* mp1: the other window, mp2: TRUE when gaining the focus */
#define WM_ACTIVATE 0x0008     /* mp1: TRUE when activated */
#define WM_SETWINDOWPARAMS 0x0009 /* the window's text has changed */
#define WM_PAINT 0x000A
#define WM_TIMER 0x000B
#define WM_COMMAND 0x0010      /* mp1: MPFROMSHORT(id), mp2: MPFROM2SHORT(CMDSRC_, TRUE when from the pointer) */
#define WM_SYSCOMMAND 0x0011   /* mp1: MPFROMSHORT(SC_), mp2 as WM_COMMAND */
#define WM_HELP 0x0012
#define WM_CONTROL 0x0013      /* mp1: MPFROM2SHORT(id, notification code), mp2: control-specific */
#define WM_INITDLG 0x0014      /* mp1: the window to get the focus, mp2: creation data */
#define WM_CLOSE 0x0015
#define WM_QUIT 0x0016
#define WM_QUERYDLGCODE 0x0017 /* answer: DLGC_ bits */
#define WM_SETICON 0x0018      /* mp1: HPOINTER */
#define WM_QUERYICON 0x0019
#define WM_PRESPARAMCHANGED 0x001A /* mp1: PP_ id */
#define WM_MENUEND 0x001B      /* mp1: MPFROMSHORT(menu id), mp2: the menu window */
/* Pointer messages. mp1: MPFROM2SHORT(x, y) in the receiver's window coordinates,
 * mp2: MPFROM2SHORT(0, KC_ shift bits). */
#define WM_MOUSEMOVE 0x0020
#define WM_BUTTON1DOWN 0x0021
#define WM_BUTTON1UP 0x0022
#define WM_BUTTON1DBLCLK 0x0023
#define WM_BUTTON2DOWN 0x0024
#define WM_BUTTON2UP 0x0025
#define WM_BUTTON2DBLCLK 0x0026
#define WM_MOUSEWHEEL 0x0027   /* mp1 as above, mp2: MPFROMSHORT(lines), positive = towards the end */
#define WM_SINGLESELECT 0x0028 /* a single click of button 1 on a control: mp1 as WM_BUTTON1DOWN */
/* Keyboard. mp1: MPFROMSH2CH(KC_ flags, repeat count, scan code), mp2: MPFROM2SHORT(character, VK_). */
#define WM_CHAR 0x0030
/* Drag and drop, seen by the source file list. mp1: the drag information. */
#define DM_DRAGOVER 0x0040
#define DM_DRAGLEAVE 0x0041
#define DM_DROP 0x0042
#define DM_DROPHELP 0x0043
#define WM_USER 0x1000

/* WM_COMMAND sources. */
#define CMDSRC_OTHER 0
#define CMDSRC_PUSHBUTTON 1
#define CMDSRC_MENU 2
#define CMDSRC_ACCELERATOR 3

/* WM_SYSCOMMAND codes. */
#define SC_CLOSE 0x8001
#define SC_MINIMIZE 0x8002
#define SC_RESTORE 0x8003
#define SC_SYSMENU 0x8004  /* opens the frame's system menu */
#define SC_MOVE 0x8005     /* moves the frame with the arrow keys until Enter or Esc */

/* WM_CHAR flags. */
#define KC_NONE 0x0000
#define KC_CHAR 0x0001       /* the character field is valid */
#define KC_VIRTUALKEY 0x0002 /* the virtual key field is valid */
#define KC_SCANCODE 0x0004
#define KC_SHIFT 0x0008
#define KC_CTRL 0x0010
#define KC_ALT 0x0020
#define KC_KEYUP 0x0040

/* Virtual keys. */
#define VK_BUTTON1 0x01
#define VK_BUTTON2 0x02
#define VK_BACKSPACE 0x05
#define VK_TAB 0x06
#define VK_BACKTAB 0x07
#define VK_NEWLINE 0x08 /* the Return key */
#define VK_SHIFT 0x09
#define VK_CTRL 0x0A
#define VK_ALT 0x0B
#define VK_ESC 0x0F
#define VK_SPACE 0x10
#define VK_PAGEUP 0x11
#define VK_PAGEDOWN 0x12
#define VK_END 0x13
#define VK_HOME 0x14
#define VK_LEFT 0x15
#define VK_UP 0x16
#define VK_RIGHT 0x17
#define VK_DOWN 0x18
#define VK_INSERT 0x1A
#define VK_DELETE 0x1B
#define VK_ENTER 0x1E   /* the keypad Enter */
#define VK_F1 0x20
#define VK_F2 0x21
#define VK_F3 0x22
#define VK_F4 0x23
#define VK_F5 0x24
#define VK_F6 0x25
#define VK_F7 0x26
#define VK_F8 0x27
#define VK_F9 0x28
#define VK_F10 0x29
#define VK_F11 0x2A
#define VK_F12 0x2B
#define VK_MENU 0x2C /* the Menu (context) key */

/* Answers to WM_QUERYDLGCODE. */
#define DLGC_ENTRYFIELD 0x0001
#define DLGC_BUTTON 0x0002
#define DLGC_RADIOBUTTON 0x0004
#define DLGC_STATIC 0x0008
#define DLGC_DEFAULT 0x0010
#define DLGC_PUSHBUTTON 0x0020
#define DLGC_CHECKBOX 0x0040
#define DLGC_SCROLLBAR 0x0080 /* takes the arrow keys itself */
#define DLGC_MENU 0x0100
#define DLGC_TABONCLICK 0x0200

/* Standard dialog results and command ids. */
#define DID_OK 1
#define DID_CANCEL 2
#define DID_ERROR 0xFFFF

/* Drag answers. */
#define DOR_NODROP 0x0000
#define DOR_DROP 0x0001
#define DOR_NEVERDROP 0x0002
#define DO_DEFAULT 0xBFFE
#define DO_COPY 0x0010
#define DO_MOVE 0x0020

/* ---- Window styles ------------------------------------------------------------------------ */
/* Common styles in the high 16 bits; each class's own styles in the low 16 bits. */
#define WS_VISIBLE 0x80000000u
#define WS_DISABLED 0x40000000u
#define WS_CLIPCHILDREN 0x20000000u
#define WS_CLIPSIBLINGS 0x10000000u
#define WS_GROUP 0x00010000u   /* the first control of a group */
#define WS_TABSTOP 0x00020000u

/* Frame flags of a top-level window (dialog templates and WinCreateWindow's frame). */
#define FCF_TITLEBAR 0x00000001u
#define FCF_SYSMENU 0x00000002u
#define FCF_MINBUTTON 0x00000004u
#define FCF_BORDER 0x00000008u
#define FCF_DLGBORDER 0x00000010u
#define FCF_SIZEBORDER 0x00000020u
#define FCF_TASKLIST 0x00000040u
#define FCF_NOMOVEWITHOWNER 0x00000080u

/* Window classes. */
#define WC_FRAME ((PCSZ) "#frame")       /* a top-level window; dialogs are frames */
#define WC_BUTTON ((PCSZ) "#button")
#define WC_STATIC ((PCSZ) "#static")
#define WC_ENTRYFIELD ((PCSZ) "#entryfield")
#define WC_LISTBOX ((PCSZ) "#listbox")
#define WC_COMBOBOX ((PCSZ) "#combobox")
#define WC_SLIDER ((PCSZ) "#slider")
#define WC_MENU ((PCSZ) "#menu")

/* Buttons. */
#define BS_PUSHBUTTON 0x0000
#define BS_CHECKBOX 0x0001
#define BS_AUTOCHECKBOX 0x0002
#define BS_RADIOBUTTON 0x0003
#define BS_AUTORADIOBUTTON 0x0004
#define BS_PRIMARYSTYLES 0x000F
#define BS_DEFAULT 0x0100        /* Enter in the dialog presses it */
#define BS_NOPOINTERFOCUS 0x0200 /* a click does not move the focus to it */
#define BS_NOBORDER 0x0400
#define BS_NOCURSORSELECT 0x0800
#define BS_HELP 0x1000
#define BS_SYSCOMMAND 0x2000
/* Static controls. */
#define SS_TEXT 0x0001
#define SS_GROUPBOX 0x0002
#define SS_ICON 0x0003
/* Text alignment, used with SS_TEXT. */
#define DT_LEFT 0x0000
#define DT_CENTER 0x0100
#define DT_RIGHT 0x0200
#define DT_TOP 0x0000
#define DT_VCENTER 0x0400
#define DT_BOTTOM 0x0800
#define DT_MNEMONIC 0x2000
#define DT_WORDBREAK 0x4000
/* Entry fields. */
#define ES_LEFT 0x0000
#define ES_CENTER 0x0001
#define ES_RIGHT 0x0002
#define ES_AUTOSCROLL 0x0004
#define ES_MARGIN 0x0008
#define ES_READONLY 0x0010
#define ES_UNREADABLE 0x0020
/* List boxes. */
#define LS_MULTIPLESEL 0x0001
#define LS_HORZSCROLL 0x0002
#define LS_NOADJUSTPOS 0x0004
#define LS_EXTENDEDSEL 0x0008
/* Combo boxes. */
#define CBS_SIMPLE 0x0001
#define CBS_DROPDOWN 0x0002     /* editable text with a drop-down list */
#define CBS_DROPDOWNLIST 0x0004 /* choose from the list only */
/* Sliders. */
#define SLS_HORIZONTAL 0x0000
#define SLS_VERTICAL 0x0001
#define SLS_READONLY 0x0002
#define SLS_RIBBONSTRIP 0x0004
#define SLS_SNAPTOINCREMENT 0x0008
#define SLS_BUTTONSLEFT 0x0010
#define SLS_HOMELEFT 0x0000

/* ---- Control messages and notifications ------------------------------------------------------ */
/* List boxes (also understood by combo boxes, for their list). Indexes are 32-bit. */
#define LIT_NONE (-1)
#define LIT_FIRST (-1)
#define LIT_END (-1)
#define LIT_MEMERROR (-2)
#define LIT_ERROR (-3)
#define LIT_SORTASCENDING (-2)
#define LIT_SORTDESCENDING (-3)
#define LIT_CURSOR (-4)         /* LM_QUERYSELECTION: the item with the keyboard cursor */
#define LM_QUERYITEMCOUNT 0x0160   /* answer: count */
#define LM_INSERTITEM 0x0161       /* mp1: index or LIT_END / LIT_SORT...; mp2: text; answer: index */
#define LM_SETTOPINDEX 0x0162      /* mp1: index */
#define LM_DELETEITEM 0x0163       /* mp1: index; answer: items left */
#define LM_SELECTITEM 0x0164       /* mp1: index or LIT_NONE (all); mp2: TRUE select / FALSE deselect */
#define LM_QUERYSELECTION 0x0165   /* mp1: LIT_FIRST or the index after which to look; answer: index or LIT_NONE */
#define LM_SETITEMTEXT 0x0166      /* mp1: index; mp2: text */
#define LM_QUERYITEMTEXTLENGTH 0x0167 /* mp1: index */
#define LM_QUERYITEMTEXT 0x0168    /* mp1: MPFROM2LONG(index, buffer bytes); mp2: buffer; answer: length */
#define LM_SETITEMHANDLE 0x0169
#define LM_QUERYITEMHANDLE 0x016A
#define LM_SEARCHSTRING 0x016B     /* mp1: MPFROM2LONG(LSS_ flags, LIT_FIRST or start index); mp2: text */
#define LM_QUERYTOPINDEX 0x016C
#define LM_DELETEALL 0x016D
#define LSS_SUBSTRING 0x0001 /* without LSS_ bits the whole item must equal the text, case ignored */
#define LSS_PREFIX 0x0002
#define LSS_CASESENSITIVE 0x0004
#define LN_SELECT 1   /* the selection changed */
#define LN_SETFOCUS 2
#define LN_KILLFOCUS 3
#define LN_SCROLL 4
#define LN_ENTER 5    /* Enter or a double-click on an item */

/* Combo boxes. */
#define CBM_SHOWLIST 0x0170        /* mp1: TRUE show / FALSE hide the list */
#define CBM_HILITE 0x0171
#define CBM_ISLISTSHOWING 0x0172
#define CBN_EFCHANGE 1
#define CBN_EFSCROLL 2
#define CBN_MEMERROR 3
#define CBN_LBSELECT 4
#define CBN_LBSCROLL 5
#define CBN_SHOWLIST 6
#define CBN_ENTER 7   /* Enter in the field, or a choice from the list */

/* Entry fields (also understood by combo boxes, for their text field). */
#define EM_QUERYCHANGED 0x0140
#define EM_QUERYSEL 0x0141
#define EM_SETSEL 0x0142           /* mp1: MPFROM2SHORT(first, last); the text between is selected */
#define EM_SETTEXTLIMIT 0x0143     /* mp1: MPFROMSHORT(limit); the default limit is 32 */
#define EM_CUT 0x0144
#define EM_COPY 0x0145
#define EM_CLEAR 0x0146            /* deletes the selected text */
#define EM_PASTE 0x0147
#define EM_QUERYFIRSTCHAR 0x0148
#define EM_SETFIRSTCHAR 0x0149
#define EM_QUERYREADONLY 0x014A
#define EM_SETREADONLY 0x014B
#define EM_SETINSERTMODE 0x014C
#define EN_SETFOCUS 0x0001
#define EN_KILLFOCUS 0x0002
#define EN_CHANGE 0x0004
#define EN_SCROLL 0x0008
#define EN_MEMERROR 0x0010
#define EN_OVERFLOW 0x0020

/* Buttons. */
#define BM_CLICK 0x0120            /* as if clicked: BN_CLICKED reaches the owner, auto styles change state */
#define BM_QUERYCHECKINDEX 0x0121
#define BM_QUERYHILITE 0x0122
#define BM_SETHILITE 0x0123
#define BM_QUERYCHECK 0x0124       /* answer: 0 unchecked, 1 checked */
#define BM_SETCHECK 0x0125         /* mp1: MPFROMSHORT(state); answer: the old state */
#define BM_SETDEFAULT 0x0126
#define BN_CLICKED 1
#define BN_DBLCLICKED 2
#define BN_PAINT 3

/* Sliders used as progress bars. SLM_SETSLIDERINFO mp1: MPFROM2SHORT(SMA_ attribute, SMA_ option),
 * mp2: the value. For the arm position the value counts increments from the home end; at the
 * scale's increment count (or more) the bar is full. */
#define SLM_SETSLIDERINFO 0x0180
#define SLM_QUERYSLIDERINFO 0x0181
#define SMA_SLIDERARMPOSITION 0x0001
#define SMA_SHAFTDIMENSIONS 0x0002
#define SMA_RANGEVALUE 0x0000
#define SMA_INCREMENTVALUE 0x0001
typedef struct _SLDCDATA { /* slider control data */
  ULONG cbSize;
  USHORT usScale1Increments;
  USHORT usScale1Spacing; /* 0: spaced automatically */
  USHORT usScale2Increments;
  USHORT usScale2Spacing;
} SLDCDATA, *PSLDCDATA;

/* Menus. */
#define MIT_END (-1)
#define MIT_NONE (-1)
#define MIT_MEMERROR (-1)
#define MIT_ERROR (-1)
#define MIS_TEXT 0x0001
#define MIS_SEPARATOR 0x0004
#define MIS_SUBMENU 0x0010
#define MIA_CHECKED 0x2000
#define MIA_DISABLED 0x4000
#define MM_INSERTITEM 0x0190       /* mp1: PMENUITEM, mp2: the item's text; answer: index or MIT_ERROR */
#define MM_DELETEITEM 0x0191       /* mp1: MPFROM2SHORT(id, TRUE to search submenus) */
#define MM_QUERYITEMCOUNT 0x0192
#define MM_QUERYITEMTEXT 0x0193    /* mp1: MPFROM2SHORT(id, buffer bytes), mp2: buffer */
#define MM_SETITEMTEXT 0x0194      /* mp1: MPFROMSHORT(id), mp2: text */
#define MM_SETITEMATTR 0x0195      /* mp1: MPFROM2SHORT(id, TRUE), mp2: MPFROM2SHORT(mask, value) */
#define MM_QUERYITEM 0x0196        /* mp1: MPFROM2SHORT(id, TRUE), mp2: PMENUITEM */
typedef struct _MENUITEM {
  SHORT iPosition;   /* MIT_END: at the end */
  USHORT afStyle;    /* MIS_ */
  USHORT afAttribute; /* MIA_ */
  USHORT id;         /* the command sent as WM_COMMAND */
  HWND hwndSubMenu;  /* with MIS_SUBMENU */
  ULONG_PTR hItem;
} MENUITEM, *PMENUITEM;
/* WinPopupMenu flags. */
#define PU_POSITIONONITEM 0x0001
#define PU_HCONSTRAIN 0x0002
#define PU_VCONSTRAIN 0x0004
#define PU_NONE 0x0000
#define PU_MOUSEBUTTON1DOWN 0x0008
#define PU_MOUSEBUTTON2DOWN 0x0010
#define PU_SELECTITEM 0x0020
#define PU_MOUSEBUTTON1 0x0040
#define PU_MOUSEBUTTON2 0x0080
#define PU_KEYBOARD 0x0200

/* Message boxes. */
#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_RETRYCANCEL 0x0002
#define MB_ABORTRETRYIGNORE 0x0003
#define MB_YESNO 0x0004
#define MB_YESNOCANCEL 0x0005
#define MB_CANCEL 0x0006
#define MB_ENTER 0x0007
#define MB_NOICON 0x0000
#define MB_ICONQUESTION 0x0010
#define MB_ICONEXCLAMATION 0x0020
#define MB_ICONASTERISK 0x0030
#define MB_ICONHAND 0x0040
#define MB_QUERY MB_ICONQUESTION
#define MB_WARNING MB_ICONEXCLAMATION
#define MB_INFORMATION MB_ICONASTERISK
#define MB_ERROR MB_ICONHAND
#define MB_DEFBUTTON1 0x0000
#define MB_DEFBUTTON2 0x0100
#define MB_DEFBUTTON3 0x0200
#define MB_APPLMODAL 0x0000
#define MB_SYSTEMMODAL 0x1000 /* blocks every other window until answered */
#define MB_HELP 0x2000
#define MB_MOVEABLE 0x4000
#define MBID_OK 1
#define MBID_CANCEL 2
#define MBID_ABORT 3
#define MBID_RETRY 4
#define MBID_IGNORE 5
#define MBID_YES 6
#define MBID_NO 7
#define MBID_HELP 8
#define MBID_ENTER 9
#define MBID_ERROR 0xFFFF

/* Presentation parameters (colours are 0x00RRGGBB). */
#define PP_FOREGROUNDCOLOR 1
#define PP_BACKGROUNDCOLOR 2
#define PP_HILITEFOREGROUNDCOLOR 3
#define PP_HILITEBACKGROUNDCOLOR 4
#define PP_DISABLEDFOREGROUNDCOLOR 5
#define PP_DISABLEDBACKGROUNDCOLOR 6
#define PP_BORDERCOLOR 7
#define PP_FONTNAMESIZE 8     /* text such as "8.Helv"; kept, not used by the text drivers */

/* WinQueryWindow. */
#define QW_NEXT 0
#define QW_PREV 1
#define QW_TOP 2
#define QW_BOTTOM 3
#define QW_OWNER 4
#define QW_PARENT 5
#define QW_NEXTTOP 6
#define QW_PREVTOP 7
#define QW_FRAMEOWNER 8
/* WinQueryWindowULong / WinQueryWindowPtr. */
#define QWL_USER 0
#define QWS_ID (-1)
#define QWL_STYLE (-2)
/* WinSetWindowPos. */
#define SWP_SIZE 0x0001
#define SWP_MOVE 0x0002
#define SWP_ZORDER 0x0004
#define SWP_SHOW 0x0008
#define SWP_HIDE 0x0010
#define SWP_ACTIVATE 0x0080
#define SWP_MINIMIZE 0x0400
#define SWP_RESTORE 0x1000
/* WinPeekMsg. */
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

/* ---- Resources ---------------------------------------------------------------------------- */
/* A dialog template: positions and sizes in dialog units, from the lower left of the parent. */
typedef struct _DLGITEMT {
  PCSZ pszClass;      /* WC_ class */
  PCSZ pszText;       /* initial text; "~" marks the mnemonic */
  USHORT id;
  SHORT x, y, cx, cy; /* dialog units */
  ULONG flStyle;      /* WS_ and class styles */
  const void *pCtlData; /* class data, such as SLDCDATA, or null */
} DLGITEMT;

typedef struct _DLGT {
  USHORT id;          /* resource id */
  PCSZ pszTitle;
  SHORT x, y, cx, cy; /* dialog units, relative to the parent (the screen for the desktop) */
  ULONG flStyle;      /* WS_ styles of the dialog */
  ULONG flFrame;      /* FCF_ frame flags */
  ULONG cItems;
  const DLGITEMT *pItems; /* controls, in creation and tab order */
} DLGT;

typedef struct _MENUT {
  USHORT id;
  ULONG cItems;       /* the items; text items use pszText */
  const MENUITEM *pItems;
  const PCSZ *ppszText;
} MENUT;

typedef struct _PTRT {  /* an icon: drawn by text drivers as a short mark */
  USHORT id;
  PCSZ pszMark;
} PTRT;

typedef struct _PLRESOURCES {
  ULONG cDialogs;
  const DLGT *const *ppDialogs;
  ULONG cMenus;
  const MENUT *const *ppMenus;
  ULONG cPointers;
  const PTRT *pPointers;
} PLRESOURCES;

/* A module's resources are found by its handle: registered explicitly, or exported by the
 * module under this name (for the program, from the executable). */
#define PL_RESOURCES_SYMBOL "PlModuleResources"
BOOL PlRegisterResources(HMODULE hmod, const PLRESOURCES *pres);

/* ---- Functions ---------------------------------------------------------------------------- */
HAB WinInitialize(ULONG flOptions);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast); /* FALSE on WM_QUIT */
BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast, ULONG fl);
MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg);
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

BOOL WinRegisterClass(HAB hab, PCSZ pszClass, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData);
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszText, ULONG flStyle, LONG x, LONG y,
                     LONG cx, LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id,
                     PVOID pCtlData, PVOID pPresParams); /* pixels */
BOOL WinDestroyWindow(HWND hwnd);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp); /* answer: the previous procedure */
BOOL WinIsWindow(HAB hab, HWND hwnd);

HWND WinWindowFromID(HWND hwndParent, ULONG id);
HWND WinQueryWindow(HWND hwnd, LONG cmd);
USHORT WinQueryWindowUShort(HWND hwnd, LONG index);
ULONG WinQueryWindowULong(HWND hwnd, LONG index);
BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul);
PVOID WinQueryWindowPtr(HWND hwnd, LONG index);
BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p);
BOOL WinQueryWindowRect(HWND hwnd, PRECTL prcl); /* from (0, 0) to the window's size */
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL pptl, LONG cwpt);
BOOL WinEnableWindow(HWND hwnd, BOOL fEnable);
BOOL WinIsWindowEnabled(HWND hwnd);
BOOL WinShowWindow(HWND hwnd, BOOL fShow);
BOOL WinIsWindowVisible(HWND hwnd);
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer); /* answer: length copied */
LONG WinQueryWindowTextLength(HWND hwnd);
BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam);
HWND WinQueryFocus(HWND hwndDesktop);
BOOL WinSetFocus(HWND hwndDesktop, HWND hwndNewFocus);
HWND WinQueryActiveWindow(HWND hwndDesktop);

ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams);
HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams);
ULONG WinProcessDlg(HWND hwndDlg);
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult);
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText);
ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer);
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);

HPOINTER WinLoadPointer(HWND hwndDesktop, HMODULE hmod, ULONG idres);
BOOL WinDestroyPointer(HPOINTER hptr);
HWND WinLoadMenu(HWND hwndFrame, HMODULE hmod, ULONG idMenu);
BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem, ULONG fs);
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                    ULONG flStyle);

PL_END_DECLS

#endif
