// A version renamed into place by an install that has not recorded it yet,
// and the proof, for the install after a killed one, that it was placed so.
#pragma once

#include <string>

#include "common/error.h"
#include "store/owned_directory.h"
#include "store/paths.h"

namespace zelkon {

// Notes in the staging directory `staging` which directory `payload` is,
// before the payload is renamed into place: the rename keeps its identity
// (device, inode, and birth time or file handle), and a directory made in
// its place later does not share it. Where the file system keeps neither,
// nothing is noted, and no directory is ever taken for the payload.
Status note_payload(const std::string& staging, const std::string& payload);

// Whether `version_dir` is the payload that the staging directory `staging`
// noted, renamed into place: the payload has left staging, and the directory
// there is the very one noted. A directory that anyone else put there, a
// link included, is not.
bool placed_from(const std::string& staging, const std::string& version_dir);

// The version directory that an install placed, taken out of the store
// again when this ends before keep(), by a failure or by an exception alike,
// unless installations.json records it after all: a registry write can fail
// after its rename, when the record is already in place. It is renamed back
// into its staging directory and goes with it, which needs no free space. Its staging
// directory, whose mark names the version, goes when the version is
// recorded or gone; while the version stays unrecorded the mark stays too,
// for the next install to clear.
class PlacedVersion {
 public:
  PlacedVersion(const Paths& paths, OwnedDirectory staging,
                std::string version_dir, std::string id, std::string version)
      : paths_(paths),
        staging_(std::move(staging)),
        version_dir_(std::move(version_dir)),
        id_(std::move(id)),
        version_(std::move(version)) {}
  PlacedVersion(PlacedVersion&& other) noexcept;
  PlacedVersion& operator=(PlacedVersion&&) = delete;
  ~PlacedVersion();

  // The registry records the version: it stays.
  void keep() { kept_ = true; }

 private:
  // Whether installations.json records the version; false when it cannot
  // tell.
  bool recorded() const;

  const Paths& paths_;
  OwnedDirectory staging_;
  std::string version_dir_;  // empty once moved from
  std::string id_;
  std::string version_;
  bool kept_ = false;
};

}  // namespace zelkon
