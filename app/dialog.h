/* Dialog, control, menu and pointer ids of Mivor's resources. */
#ifndef MIVOR_DIALOG_H
#define MIVOR_DIALOG_H

/* Resources of the program's own module. */
#define ID_MAIN_DLG 16      /* the main dialog; also the window icon */
#define ID_ASK_DLG 352      /* name prompt */
#define ID_ATTR_DLG 357     /* attribute mask */
#define ID_CONFIRM_DLG 384  /* selection confirmation */
#define ID_TREE_DLG 400     /* tree view */
#define ID_INFO_DLG 416     /* about box */
#define ID_POPUP_MENU 512   /* the empty menu the popup is built from */

/* Main dialog 16: the panes. */
#define ID_DEST_FILES 17
#define ID_SRC_FILES 18
#define ID_DEST_DRIVES 19
#define ID_SRC_DRIVES 20

/* Main dialog 16: commands. */
#define ID_SRC_ALL 256
#define ID_SRC_NONE 257
#define ID_SRC_DELETE 258
#define ID_SRC_RENAME 259
#define ID_SRC_INFO 261
#define ID_SRC_MKDIR 262
#define ID_SRC_TREE 263
#define ID_SRC_REFRESH 264
#define ID_SRC_PARENT 265
#define ID_SRC_STORE 266
#define ID_ABOUT 267
#define ID_DEST_ALL 268
#define ID_DEST_NONE 269
#define ID_DEST_DELETE 270
#define ID_DEST_RENAME 271
#define ID_DEST_INFO 273
#define ID_DEST_MKDIR 274
#define ID_DEST_TREE 275
#define ID_DEST_REFRESH 276
#define ID_DEST_PARENT 277
#define ID_DEST_STORE 278
#define ID_COPY 279
#define ID_MOVE 280
#define ID_TO_DEST 281
#define ID_SWAP 282
#define ID_TO_SRC 283
#define ID_MASK 284
#define ID_AIO 286
#define ID_DUP 287
#define ID_SRC_HISTORY 288
#define ID_DEST_HISTORY 289
#define ID_STOP 345
#define ID_POPUP_FIRST 513
#define ID_POPUP_LAST 563

/* Main dialog 16: texts. */
#define ID_SELECTED_LABEL 302
#define ID_SRC_FREE_LABEL 321
#define ID_DEST_SELECTED_LABEL 322
#define ID_DEST_FREE_LABEL 323
#define ID_STATUS_BOX 327
#define ID_SRC_PATH 338
#define ID_DEST_PATH 339
#define ID_SRC_FREE 340
#define ID_DEST_FREE 341
#define ID_DEST_SELECTED 342
#define ID_SRC_SELECTED 343
#define ID_STATUS 344

/* Notification codes the main dialog's subclass procedures send it. */
#define SN_SHOWLIST 0x1002
#define SN_DRAGOVER 0x1004
#define SN_DRAGLEAVE 0x1005
#define SN_DROPHELP 0x1006
#define SN_DROP 0x1007

/* Attribute-mask dialog 357. */
#define ID_ATTR_MUSTHAVE_BOX 112
#define ID_ATTR_SELECT_BOX 116
#define ID_ATTR_INCLUDE_BOX 118
#define ID_MUST_ARCHIVED 368
#define ID_MUST_DIRECTORY 369
#define ID_MUST_SYSTEM 370
#define ID_MUST_HIDDEN 371
#define ID_MUST_READONLY 372
#define ID_INC_ARCHIVED 373
#define ID_INC_DIRECTORY 374
#define ID_INC_SYSTEM 375
#define ID_INC_HIDDEN 376
#define ID_INC_READONLY 377
#define ID_ATTR_OK 378
#define ID_ATTR_CANCEL 379
#define ID_ATTR_MASK 380

/* Name prompt 352. */
#define ID_ASK_LABEL 353
#define ID_ASK_NAME 354
#define ID_ASK_ENTER 355
#define ID_ASK_CANCEL 356
#define ID_ASK_ALL 404

/* Selection confirmation 384. */
#define ID_SEL_DO 385
#define ID_SEL_CANCEL 386
#define ID_SEL_LIST 387
#define ID_SEL_MASK 388
#define ID_SEL_TREE 401
#define ID_SEL_MASK_LABEL 504

/* Tree view 400. */
#define ID_TREE_LIST 402
#define ID_TREE_MASK 403
#define ID_TREE_MASK_LABEL 702

/* About box 416. */
#define ID_INFO_OK 417

#endif
