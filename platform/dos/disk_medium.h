// One medium opened for direct access: a disk image file or a block device, addressed by
// cylinder, head and sector the way the disk driver's track calls address a diskette.
//
// The layout used for addressing is the medium's own parameter block while sector 0 holds a valid
// one; on an unformatted medium it is the layout of the last format call, else the standard layout
// of the drive's kind.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "pl/disk.h"

namespace pl::dos::disk {

// A standard diskette: its capacity, layout and the parameter block a fresh format gives it.
struct DriveKind {
  uint64_t capacity;
  uint16_t cylinders;
  uint16_t heads;
  uint16_t sectors_per_track;
  uint8_t device_type;
  uint8_t media;
  uint8_t sectors_per_cluster;
  uint16_t root_entries;
  uint16_t sectors_per_fat;
};

// The kind whose capacity is exactly this many bytes, or null.
const DriveKind* kind_of_capacity(uint64_t bytes) noexcept;

struct Layout {
  uint32_t bytes_per_sector;
  uint32_t sectors_per_track;
  uint32_t heads;
};

// Parses the parameter block of a boot sector. nullopt when it is not a valid one (the medium
// then carries no recognisable format). The geometry fields of the result are those of the
// medium; cCylinders, bDeviceType and fsDeviceAttr are left for the caller.
std::optional<BSPBLK> parse_boot_sector(std::span<const uint8_t> sector0) noexcept;

// What a track call moves: sectors of one track, each with its number and size.
struct TrackRequest {
  uint32_t cylinder;
  uint32_t head;
  std::span<const TRACKLAYOUTELEMENT> sectors;
};

class Medium {
 public:
  // Opens the host file or block device. capacity_hint: the drive's capacity= when given.
  // Answers 0, or the platform's code (21 no medium, 32 in use).
  static APIRET open(const std::string& host_path, bool want_write, bool exclusive,
                     std::optional<uint64_t> capacity_hint, std::unique_ptr<Medium>& out);
  ~Medium();
  Medium(const Medium&) = delete;
  Medium& operator=(const Medium&) = delete;

  APIRET device_params(bool of_medium, BSPBLK& out);
  APIRET read_track(const TrackRequest& req, std::span<uint8_t> data);
  APIRET write_track(const TrackRequest& req, std::span<const uint8_t> data);
  APIRET verify_track(const TrackRequest& req, std::span<const uint8_t> expected);
  APIRET format_track(uint32_t cylinder, uint32_t head, std::span<const TRACKFORMATELEMENT> marks);
  void set_locked(bool locked) noexcept { locked_ = locked; }
  // Makes what was written durable; runs at close.
  void flush() noexcept;

 private:
  Medium(int fd, bool writable, bool block_device, std::optional<uint64_t> capacity_hint);
  uint64_t size() const noexcept;        // bytes the medium holds now
  uint64_t write_limit() const noexcept; // bytes a write may reach
  uint64_t read_limit() const noexcept;  // bytes a read may reach (more than size() for a cut-off image)
  const DriveKind& kind() const noexcept;
  Layout layout() const noexcept;
  void reread_boot_sector() noexcept;
  // Host offset of every sector of the request, checked against the layout; 27 when one is not on the medium.
  APIRET locate(const TrackRequest& req, uint64_t limit, uint64_t* offsets, size_t& total) const;

  int fd_;
  bool writable_;
  bool block_device_;
  bool written_ = false;
  bool locked_ = false;
  std::optional<uint64_t> capacity_hint_;
  uint64_t open_size_;
  uint64_t open_format_bytes_ = 0;      // what the medium's format held when it was opened
  std::optional<BSPBLK> boot_;          // the medium's parameter block, while sector 0 holds one
  std::optional<Layout> formatted_;     // layout given by the last format call
};

}  // namespace pl::dos::disk
