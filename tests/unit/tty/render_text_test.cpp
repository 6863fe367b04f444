// A window's picture as text through the headless driver: what tests of the dialogs read.
#include <gtest/gtest.h>

#include <string>

#include "pl/headless.h"
#include "pl/win.h"

namespace {

const DLGITEMT kItems[] = {
    {WC_LISTBOX, "", 10, 4, 8, 60, 24, WS_VISIBLE | WS_TABSTOP, nullptr},
    {WC_BUTTON, "~Undelete", 11, 80, 8, 46, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, nullptr},
};
const DLGT kDialog = {7, "Support UnDelete", 20, 40, 140, 40, WS_VISIBLE, FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER, 2,
                      kItems};
const DLGT* const kDialogs[] = {&kDialog};
const PLRESOURCES kResources = {1, kDialogs, 0, nullptr, 0, nullptr};

TEST(RenderText, ShowsTheWindowAsTheTerminalWouldAndCutsOnlyWholeCharacters) {
  PlhUseHeadless(80, 24);
  PlRegisterResources(0, &kResources);
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, 0, 7, nullptr);
  ASSERT_NE(dlg, 0u);
  HWND list = WinWindowFromID(dlg, 10);
  WinSendMsg(list, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP("日本語.txt"));
  WinSendMsg(list, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP("bad\xff.txt"));

  char buf[2048];
  LONG len = PlhRender(dlg, buf, sizeof buf);
  std::string text(buf);
  EXPECT_EQ(len, static_cast<LONG>(text.size()));
  EXPECT_NE(text.find("Support UnDelete"), std::string::npos) << text;
  EXPECT_NE(text.find("Undelete"), std::string::npos) << text;
  EXPECT_EQ(text.find('~'), std::string::npos) << text;
  EXPECT_NE(text.find("日本語.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("bad\uFFFD.txt"), std::string::npos) << text;

  // A control renders alone: the list's rows and nothing of the dialog around it.
  LONG list_len = PlhRender(list, buf, sizeof buf);
  EXPECT_EQ(std::string(buf).rfind("日本語.txt\nbad\uFFFD.txt", 0), 0u) << buf;
  EXPECT_LT(list_len, len);

  // A buffer too small: the answer is the whole length, the copy ends on a character boundary.
  char small[5];
  EXPECT_EQ(PlhRender(list, small, sizeof small), list_len);
  EXPECT_EQ(std::string(small), "日");
  EXPECT_EQ(PlhRender(list, nullptr, 0), list_len);

  WinDestroyWindow(dlg);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
}

}  // namespace
