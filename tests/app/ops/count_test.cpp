// The selected-bytes count of a large tree runs beside the dialog: the dialog answers meanwhile,
// and a newer selection's figure is the one that stays.
#include "ops_fixture.h"

TEST(Count, ANewerSelectionReplacesTheCountOfAWholeSystemTree) {
  Drives d({"C", "E"});
  d.file("C", "SMALL.TXT", 5);
  d.add("Z", "/");
  Ops m;
  m.open(ID_SRC_DRIVES, 'Z');
  m.open(ID_DEST_DRIVES, 'C');
  ASSERT_GE(m.index_of(ID_SRC_FILES, "[proc]"), 0);
  m.click_item(ID_SRC_FILES, "[proc]");   // a count of every entry below /proc begins
  m.click_item(ID_DEST_FILES, "SMALL.TXT");
  EXPECT_EQ(m.text(ID_DEST_SELECTED), "5");  // the other pane is counted meanwhile
  m.press(ID_SRC_NONE);                    // and a newer selection replaces the large count
  m.idle();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  m.idle();
  EXPECT_EQ(m.text(ID_SRC_SELECTED), "0");
}
