/* Dialog and control ids of Bramlet's dialog 100, "Support Dskcpy2". */
#ifndef BRAMLET_DIALOG_H
#define BRAMLET_DIALOG_H

#define DLG_DSKCPY 100
#define ID_VERIFY 101      /* check box " Verify" */
#define ID_FORMATING 102   /* label "Formating !", shown while the target is formatted */
#define ID_SELECTDRIVE 103 /* label "Select Drive" */
#define ID_OK 104
#define ID_CANCEL 105
#define ID_HELP 106
#define ID_PROGRESS 107 /* slider used as the progress bar */
#define ID_DRIVE 108    /* drop-down list: "A:" or "B:" */
#define ID_100PERCENT 109
#define ID_0PERCENT 110
#define ID_READ 111   /* radio button " Read" */
#define ID_WRITE 112  /* radio button " Write" */
#define ID_STATUS 113 /* how the last pass ended, and the tracks done during one */

#endif
