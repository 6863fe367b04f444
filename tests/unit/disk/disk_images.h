// Diskette images for the tests: a boot sector with a parameter block and tracks whose bytes
// tell where they stand, in a temporary folder that a drive map points at.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dos/drives.h"
#include "tests/common/drive_map.h"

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

// A diskette as a format program leaves it, holding one file: a boot sector, two FATs of 12-bit
// entries, a root directory and, from the first data cluster on, `file_bytes` bytes of the file
// (a pattern of the seed); every other cluster is free and zero.
inline std::vector<uint8_t> make_fat_image(const Format& f, uint32_t file_bytes, uint8_t seed = 1) {
  std::vector<uint8_t> img(f.bytes(), 0);
  const auto boot = make_image(f, 0);
  std::copy_n(boot.begin(), 512, img.begin());
  std::fill(img.begin() + 62, img.begin() + 510, uint8_t{0});  // no boot code
  const uint32_t bps = f.bytes_per_sector;
  const uint32_t cluster = bps * f.sectors_per_cluster;
  const uint32_t root_start = (1 + 2u * f.sectors_per_fat) * bps;
  const uint32_t data_start = root_start + f.root_entries * 32u;
  const uint32_t clusters = (file_bytes + cluster - 1) / cluster;
  auto set_fat = [&](uint32_t n, uint16_t v) {
    for (uint32_t copy = 0; copy < 2; ++copy) {
      uint8_t* fat = img.data() + bps + copy * f.sectors_per_fat * bps;
      uint32_t at = n * 3 / 2;
      uint16_t old = uint16_t(fat[at] | (fat[at + 1] << 8));
      uint16_t now = (n & 1) ? uint16_t((old & 0x000F) | (v << 4)) : uint16_t((old & 0xF000) | (v & 0xFFF));
      fat[at] = uint8_t(now);
      fat[at + 1] = uint8_t(now >> 8);
    }
  };
  set_fat(0, uint16_t(0xF00 | f.media));
  set_fat(1, 0xFFF);
  for (uint32_t i = 0; i < clusters; ++i) set_fat(2 + i, i + 1 == clusters ? 0xFFF : uint16_t(3 + i));
  uint8_t* entry = img.data() + root_start;
  std::copy_n("OTHER   TXT", 11, entry);
  entry[11] = 0x20;  // archive
  put16(img, root_start + 26, clusters ? 2 : 0);
  put16(img, root_start + 28, uint16_t(file_bytes));
  put16(img, root_start + 30, uint16_t(file_bytes >> 16));
  for (uint32_t i = 0; i < file_bytes; ++i) img[data_start + i] = uint8_t((i * 31 + seed) | 1);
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
class Drives : public DriveMap {
 public:
  Drives() : DriveMap("mivor-disk") {}
  std::filesystem::path path(const std::string& name) const { return root() / name; }
  // Maps A: and B: to images a.img and b.img (which need not exist); extra options per drive.
  void map(const std::string& a_options = "", const std::string& b_options = "") {
    set("A=,image=" + path("a.img").string() + a_options + ";B=,image=" + path("b.img").string() + b_options +
        ";C=" + root().string());
    pl::dos::load_drive_map();
  }
};

}  // namespace disktest
