/* The list container: a doubly linked list of named records that owns copies of its names
 * and data. The program keeps one of them, the mask list fmlist. */
#ifndef MIVOR_NODE_H
#define MIVOR_NODE_H

#include "pl/types.h"

typedef struct _NODE {
  struct _NODE *n_next; /* following node, null at the tail */
  struct _NODE *n_prev; /* preceding node, null at the head */
  PSZ n_name;           /* own copy of the name, or null */
  ULONG n_len;          /* data length given at insertion, kept even without data */
  PVOID n_data;         /* own copy of the data, or null */
} NODE, *PNODE;

typedef struct _LIST {
  NODE *n_first; /* head, null when empty */
  NODE *n_last;  /* tail, null when empty */
  ULONG l_type;  /* the creator's tag, never interpreted */
  PSZ l_name;    /* own copy of the list's name, or null */
} LIST, *PLIST;

LIST *CreateList(ULONG type, PCSZ name);
BOOL DeleteList(LIST *del);
BOOL InsertNode(LIST *list, PCSZ name, const void *data, ULONG len);
NODE *FirstNode(LIST *list);
NODE *LastNode(LIST *list);
NODE *NextNode(LIST *list, NODE *node);
NODE *PrevNode(LIST *list, NODE *node);

#endif
