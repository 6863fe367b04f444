// Diskette images for the tests: a boot sector with a parameter block and tracks whose bytes
// tell where they stand, in a temporary folder that a drive map points at.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dos/drives.h"

namespace disktest {

struct Format {
  uint16_t bytes_per_sector;
  uint16_t sectors_per_track;
  uint16_t heads;
  uint16_t sectors;  // total
  uint8_t media;
  uint8_t sectors_per_cluster;
  uint16_t root_entries;
  uint16_t sectors_per_fat;
  uint32_t bytes() const { return uint32_t(bytes_per_sector) * sectors; }
  uint32_t track_bytes() const { return uint32_t(bytes_per_sector) * sectors_per_track; }
  uint32_t tracks() const { return sectors / sectors_per_track; }
};

inline constexpr Format k144{512, 18, 2, 2880, 0xF0, 1, 224, 9};
inline constexpr Format k720{512, 9, 2, 1440, 0xF9, 2, 112, 3};

inline void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// A whole image: sector 0 carries the parameter block, every other byte a pattern of its
// position and the seed, so that images made with different seeds differ everywhere.
inline std::vector<uint8_t> make_image(const Format& f, uint8_t seed) {
  std::vector<uint8_t> img(f.bytes());
  for (size_t i = 0; i < img.size(); ++i) img[i] = uint8_t((i / 7) ^ (i >> 9) ^ seed);
  img[0] = 0xEB;
  img[1] = 0x3C;
  img[2] = 0x90;
  put16(img, 11, f.bytes_per_sector);
  img[13] = f.sectors_per_cluster;
  put16(img, 14, 1);  // reserved sectors
  img[16] = 2;        // FATs
  put16(img, 17, f.root_entries);
  put16(img, 19, f.sectors);
  img[21] = f.media;
  put16(img, 22, f.sectors_per_fat);
  put16(img, 24, f.sectors_per_track);
  put16(img, 26, f.heads);
  for (int i = 28; i < 36; ++i) img[i] = 0;  // hidden and large sector counts
  img[510] = 0x55;
  img[511] = 0xAA;
  return img;
}

inline void write_file(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A temporary folder with images for A: and B:, made the platform's drive map.
class Drives {
 public:
  Drives() {
    char tmpl[] = "/tmp/mivor-disk-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  ~Drives() {
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }
  // Maps A: and B: to images a.img and b.img (which need not exist); extra options per drive.
  void map(const std::string& a_options = "", const std::string& b_options = "") const {
    std::string text = "A=,image=" + path("a.img").string() + a_options + ";B=,image=" + path("b.img").string() +
                       b_options + ";C=" + dir_.string();
    ::setenv("MIVOR_DRIVES", text.c_str(), 1);
    pl::dos::load_drive_map();
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace disktest
