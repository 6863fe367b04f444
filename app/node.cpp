// The list container: creation, appending, walking and release of the mask list's kind of list.
#include "node.h"

#include <stdlib.h>
#include <string.h>

// Copies the name with its terminator; answers null when allocation fails, and the name must not
// be null.
static PSZ Copy_Name(PCSZ name)
{
  size_t len = strlen(name) + 1;
  PSZ copy = (PSZ)malloc(len);
  if (copy) memcpy(copy, name, len);
  return copy;
}

LIST *CreateList(ULONG type, PCSZ name)
{
  // calloc leaves head, tail and name null, so a new list is empty and may be nameless.
  LIST *list = (LIST *)calloc(1, sizeof(LIST));
  if (!list) return NULL;
  list->l_type = type;
  if (name) {
    list->l_name = Copy_Name(name);
    // A failed name copy releases the list, so callers get either a whole list or null.
    if (!list->l_name) {
      free(list);
      return NULL;
    }
  }
  return list;
}

BOOL DeleteList(LIST *del)
{
  // A null list counts as already deleted.
  if (!del) return TRUE;
  NODE *node = del->n_first;
  while (node) {
    NODE *next = node->n_next; /* taken before the node is released */
    free(node->n_data);
    free(node->n_name);
    free(node);
    node = next;
  }
  free(del->l_name);
  free(del);
  return TRUE;
}

BOOL InsertNode(LIST *list, PCSZ name, const void *data, ULONG len)
{
  if (!list) return FALSE;
  NODE *node = (NODE *)calloc(1, sizeof(NODE));
  if (!node) return FALSE;
  if (name && !(node->n_name = Copy_Name(name))) {
    free(node);
    return FALSE;
  }
  if (data) {
    // Zero-length data still gets one byte, so a non-null n_data shows data was given.
    node->n_data = malloc(len ? len : 1);
    if (!node->n_data) {
      free(node->n_name);
      free(node);
      return FALSE;
    }
    memcpy(node->n_data, data, len);
  }
  node->n_len = len;
  // The first node becomes both head and tail.
  if (!list->n_first) {
    list->n_first = list->n_last = node;
    return TRUE;
  }
  if (!list->n_last) { /* a head without a tail: the list is broken, link nothing */
    free(node->n_data);
    free(node->n_name);
    free(node);
    return FALSE;
  }
  node->n_prev = list->n_last;
  list->n_last->n_next = node;
  list->n_last = node;
  return TRUE;
}

NODE *FirstNode(LIST *list) { return list ? list->n_first : NULL; }

NODE *LastNode(LIST *list) { return list ? list->n_last : NULL; }

NODE *NextNode(LIST *list, NODE *node)
{
  // A null node starts the walk at the head; otherwise the list argument is not consulted.
  if (!node) return FirstNode(list);
  return node->n_next;
}

NODE *PrevNode(LIST *list, NODE *node)
{
  // A null node starts a backward walk at the tail.
  if (!node) return LastNode(list);
  return node->n_prev;
}
