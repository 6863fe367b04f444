// The one temporary drive map of the unit and app tests: a fresh host folder, drives mapped into
// it (or anywhere) with their options, all of it removed again at the end, read-only parts too.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

class DriveMap {
 public:
  explicit DriveMap(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder for the drive map");
    root_ = pattern;
  }
  ~DriveMap() {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }
  DriveMap(const DriveMap&) = delete;
  DriveMap& operator=(const DriveMap&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // Maps letter to host with options such as "capacity=2000" or "image=..."; a host folder that
  // does not exist stands for a drive without its medium.
  void add(const std::string& letter, const std::filesystem::path& host, const std::string& options = "") {
    set((map_.empty() ? "" : map_ + ";") + letter + "=" + host.string() + (options.empty() ? "" : "," + options));
  }
  // The whole map as text: "C=<host>;A=,image=<file>,capacity=...".
  void set(const std::string& text) {
    map_ = text;
    setenv("MIVOR_DRIVES", map_.c_str(), 1);
  }
  const std::string& text() const { return map_; }

 private:
  std::filesystem::path root_;
  std::string map_;
};
