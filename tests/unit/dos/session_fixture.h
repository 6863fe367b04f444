// Starting real sessions in tests: a drive map in a temporary directory (drive_fixture.h), the
// argv_dump program beside the tests, and what it reports once it runs.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "drive_fixture.h"
#include "pl/dos.h"

struct Dump {
  long pid = 0;
  std::string cwd;
  std::string mark;
  std::vector<std::string> args;
};

class SessionTest : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    dump_file = (base / "dump").string();
    release_file = (base / "release").string();
    ::setenv("ARGV_DUMP", dump_file.c_str(), 1);
    ::unsetenv("ARGV_DUMP_WAIT");
    ::setenv("MIVOR_TEST_MARK", "inherited from the test", 1);
  }
  void TearDown() override {
    // A program still waiting for its release is let go.
    make_file("release");
    ::unsetenv("ARGV_DUMP");
    ::unsetenv("ARGV_DUMP_WAIT");
    ::unsetenv("MIVOR_TEST_MARK");
    DriveTest::TearDown();
  }
  // Programs started from now on live until release() is called.
  void hold() { ::setenv("ARGV_DUMP_WAIT", release_file.c_str(), 1); }
  void release() { make_file("release"); }

  static APIRET start(const char* program, const std::string& inputs, USHORT control = SSF_CONTROL_INVISIBLE,
                      ULONG* sid = nullptr, const char* title = nullptr, USHORT type = SSF_TYPE_DEFAULT) {
    STARTDATA sd{};
    sd.Length = 60;
    sd.Related = SSF_RELATED_CHILD;
    sd.PgmTitle = const_cast<PSZ>(title);
    sd.PgmName = const_cast<PSZ>(program);
    sd.PgmInputs = reinterpret_cast<PBYTE>(const_cast<char*>(inputs.c_str()));
    sd.InheritOpt = SSF_INHERTOPT_PARENT;
    sd.SessionType = type;
    sd.PgmControl = control;
    ULONG id = 0;
    PID pid = 0;
    APIRET rc = DosStartSession(&sd, &id, &pid);
    if (sid) *sid = id;
    return rc;
  }

  // What the program wrote, once it has; fails the test after the timeout.
  Dump wait_dump(std::chrono::seconds timeout = std::chrono::seconds(15)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (::access(dump_file.c_str(), F_OK) != 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the program wrote nothing";
        return {};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string data = read(dump_file);
    ::unlink(dump_file.c_str());
    std::vector<std::string> fields;
    size_t pos = 0;
    while (pos < data.size()) {
      size_t end = data.find('\0', pos);
      fields.push_back(data.substr(pos, end - pos));
      pos = end + 1;
    }
    Dump d;
    if (fields.size() < 3) return d;
    d.pid = std::stol(fields[0]);
    d.cwd = fields[1];
    d.mark = fields[2];
    d.args.assign(fields.begin() + 3, fields.end());
    return d;
  }

  // DosSetSession's answer once it stops succeeding, or 0 when the session outlives the timeout.
  static APIRET wait_session_end(ULONG sid, std::chrono::seconds timeout = std::chrono::seconds(15)) {
    STATUSDATA probe{6, SET_SESSION_UNCHANGED, SET_SESSION_UNCHANGED};
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      APIRET rc = DosSetSession(sid, &probe);
      if (rc != NO_ERROR || std::chrono::steady_clock::now() > deadline) return rc;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::string dump_file, release_file;
};
