// A temporary drive map for tests: a fresh host directory per test, drives mapped into it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "dos/drives.h"
#include "pl/dos.h"
#include "tests/common/drive_map.h"

namespace fs = std::filesystem;

class DriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.emplace("mivor-dos");
    // The data home is set under base, so the trash at base/data/Trash stays inside this test's
    // directory.
    base = drives_->root();
    ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    fs::create_directories(base / "c");
    map("C=" + (base / "c").string());
  }
  void TearDown() override {
    // The temporary directory goes first. The map is then reloaded with MIVOR_DRIVES unset, so the
    // next test does not see this one's drives.
    drives_.reset();
    ::unsetenv("MIVOR_DRIVES");
    pl::dos::load_drive_map();
  }
  // "C=<base>/c;D=<base>/d,capacity=..." : the map, freshly loaded with C: current at its root.
  void map(const std::string& text) {
    drives_->set(text);
    pl::dos::load_drive_map();
    // Drive numbers count from 1 for A:, so 3 makes C: current.
    DosSetDefaultDisk(3);
  }
  fs::path make_file(const fs::path& rel, const std::string& content = "x") {
    fs::path p = base / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  fs::path make_dir(const fs::path& rel) {
    fs::create_directories(base / rel);
    return base / rel;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Drive 0 means the current drive. The answer has no leading backslash, and "<error>" marks a
  // failed query.
  static std::string current_dir(ULONG drive = 0) {
    BYTE buf[256];
    ULONG len = sizeof buf;
    if (DosQueryCurrentDir(drive, buf, &len) != NO_ERROR) return "<error>";
    return reinterpret_cast<char*>(buf);
  }
  fs::path base;

 private:
  std::optional<DriveMap> drives_;
};
