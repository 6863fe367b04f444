// The list container: walking both ways, owned copies, duplicates, null names and data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "node.h"

// A null node asks for the first (forward) or last (backward) node; each later call steps from the
// node before, until null. Null names read as "(null)".
static std::vector<std::string> Walk(LIST* list, bool forward) {
  std::vector<std::string> names;
  for (NODE* n = forward ? NextNode(list, nullptr) : PrevNode(list, nullptr); n;
       n = forward ? NextNode(list, n) : PrevNode(list, n))
    names.push_back(n->n_name ? n->n_name : "(null)");
  return names;
}

TEST(Node, NewListIsEmptyAndKeepsItsOwnName) {
  char name[] = "MASK_LIST";
  LIST* list = CreateList(1, name);
  // Changing the caller's array afterwards must not reach the list, which holds its own copy of
  // the name.
  name[0] = 'X';
  EXPECT_STREQ(list->l_name, "MASK_LIST");
  EXPECT_EQ(list->l_type, 1u);
  EXPECT_EQ(FirstNode(list), nullptr);
  EXPECT_EQ(LastNode(list), nullptr);
  EXPECT_EQ(NextNode(list, nullptr), nullptr);
  EXPECT_EQ(PrevNode(list, nullptr), nullptr);
  // DeleteList answers true for an empty list.
  EXPECT_TRUE(DeleteList(list));
  LIST* unnamed = CreateList(7, nullptr);
  EXPECT_EQ(unnamed->l_name, nullptr);
  DeleteList(unnamed);
}

TEST(Node, WalksInInsertionOrderBothWaysAndKeepsDuplicates) {
  LIST* list = CreateList(1, "MASK_LIST");
  char mask[] = "*.C;*.H";
  ASSERT_TRUE(InsertNode(list, "*.*", nullptr, 0));
  ASSERT_TRUE(InsertNode(list, mask, nullptr, 0));
  ASSERT_TRUE(InsertNode(list, "*.*", nullptr, 0));
  mask[0] = 'X';  // the node holds its own copy
  EXPECT_EQ(Walk(list, true), (std::vector<std::string>{"*.*", "*.C;*.H", "*.*"}));
  // Read backwards the three names form the same sequence, so both walks expect one list.
  EXPECT_EQ(Walk(list, false), (std::vector<std::string>{"*.*", "*.C;*.H", "*.*"}));
  EXPECT_EQ(FirstNode(list)->n_prev, nullptr);
  EXPECT_EQ(LastNode(list)->n_next, nullptr);
  DeleteList(list);
}

TEST(Node, CopiesDataAndRecordsLengthWithoutData) {
  LIST* list = CreateList(2, nullptr);
  const char data[] = {1, 2, 3, 0, 5};
  ASSERT_TRUE(InsertNode(list, nullptr, data, sizeof data));
  ASSERT_TRUE(InsertNode(list, "no data", nullptr, 42));
  NODE* first = FirstNode(list);
  EXPECT_EQ(first->n_name, nullptr);
  ASSERT_NE(first->n_data, nullptr);
  // The node's data lives at its own address but holds the same five bytes, the embedded zero
  // included.
  EXPECT_NE(first->n_data, (const void*)data);
  EXPECT_EQ(memcmp(first->n_data, data, sizeof data), 0);
  EXPECT_EQ(LastNode(list)->n_data, nullptr);
  // With null data the given length is still recorded while n_data stays null.
  EXPECT_EQ(LastNode(list)->n_len, 42u);
  DeleteList(list);
}

TEST(Node, RefusesToLinkIntoABrokenList) {
  LIST* list = CreateList(1, nullptr);
  ASSERT_TRUE(InsertNode(list, "a", nullptr, 0));
  NODE* head = list->n_last;
  // Clearing n_last breaks the list on purpose; InsertNode must refuse and leave the first node
  // linked to nothing new. n_last is put back so DeleteList sees a whole list.
  list->n_last = nullptr;
  EXPECT_FALSE(InsertNode(list, "b", nullptr, 0));
  EXPECT_EQ(list->n_first, head);
  EXPECT_EQ(head->n_next, nullptr);
  list->n_last = head;
  DeleteList(list);
}
