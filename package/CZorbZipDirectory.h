#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "package/CZorbPackage.h"
#include "pkg/ZpCentralDir.h"

namespace pkg {
class IPkgFSFileCommon;
}

// The central directory of a zip archive, read with the package library's
// record reader, and checked so that the unpacking tool, which reads the
// records its own way, can only find the same ones: one end record, the
// directory where both look for it, no record beyond its count, and local
// headers that agree with the directory (method, and without a data
// descriptor the sizes and the CRC). Used to refuse an archive before it is
// unpacked: links, encrypted entries, unsafe, clashing or too long names,
// and more entries or bytes than the unpack limits allow.
//
// The tool writes whatever an entry's data inflates to, whatever size the
// records announce; the unpacker holds each file to the largest size
// announced. What each deflated entry could come to is bounded from the
// codes at the head of its data (or deflate's best ratio); where the files
// could still come to more than the limits allow, the data of the files
// that could hide the most is inflated here (to nowhere) and must give
// exactly its announced size, until the others cannot pass the limits. Compression methods other
// than stored and deflated cannot be bounded so and are refused.
class CZorbZipDirectory {
 public:
  CZorbZipDirectory() = default;
  // The entries' names point into the object's own storage.
  CZorbZipDirectory(const CZorbZipDirectory&) = delete;
  CZorbZipDirectory& operator=(const CZorbZipDirectory&) = delete;

  struct Entry {
    // UTF-8, "/"-separated, as the tool takes it; held by the directory
    // object, all names in one piece of storage.
    std::string_view name;
    bool isFolder = false;
    uint64_t size = 0;    // uncompressed
    uint16_t method = 0;  // 0 stored, 8 deflated
    uint64_t compressedSize = 0;
    uint64_t localOffset = 0;
  };

  // Reads the archive at the colon path and checks it; with a folder (a
  // colon path), its names must also fit below that folder. False with a
  // reason (English, for the log) when it cannot be read or is refused.
  bool Read(const char16_t* path, const CZorbPackage::UnpackLimits& limits,
            const CString& folder = CString());
  // The same for an archive open as a file of the package library.
  bool Read(pkg::IPkgFSFileCommon& file, const CZorbPackage::UnpackLimits& limits,
            const CString& folder = CString());
  // Only the end records of the archive at the colon path: a cheap look
  // that tells a file that is no archive at all without reading it whole.
  bool ReadEndOnly(const char16_t* path, const CZorbPackage::UnpackLimits& limits);
  bool ReadEndOnly(pkg::IPkgFSFileCommon& file, const CZorbPackage::UnpackLimits& limits);

  const std::vector<Entry>& GetEntries() const { return m_entries; }
  uint64_t GetExpandedBytes() const { return m_expandedBytes; }
  const std::string& GetReason() const { return m_reason; }
  // Whether the last Read inflated any data to check the sizes.
  bool DataWasInflated() const { return m_dataInflated; }

  // The name as a relative colon path ("a/b/" gives "a:b"); false for a
  // name that would leave the folder it is unpacked into.
  static bool ToColonName(std::string_view name, CString& colonName);

 private:
  bool Fail(const std::string& reason);
  bool Clear();
  // The end records, as the tool finds them too.
  bool ReadEnd(pkg::IPkgFSFileCommon& file, pkg::zip::ZpCentralDir& directory,
               const CZorbPackage::UnpackLimits& limits);
  // Where the tool looks for the directory is where the records were read,
  // and it finds no record beyond them. recordBytes gets the bytes the
  // records take.
  bool CheckDirectoryPlace(pkg::IPkgFSFileCommon& file, const pkg::zip::ZpCentralDir& directory,
                           uint64_t& recordBytes);
  // What the folder the names are unpacked into leaves them, worked out
  // once for all of them.
  struct FolderRoom {
    bool given = false;
    bool usable = true;  // its path converts
    int32_t colonUnits = 0;
    size_t posixBytes = 0;
  };
  // Whether the whole path of a name below the folder stays within the
  // longest paths (always, without a folder).
  static bool FitsBelow(const FolderRoom& room, const CString& name);
  // One record: what it holds may be unpacked, and its name is new.
  // colonName is storage kept from one record to the next.
  bool AddEntry(const pkg::zip::ZpCentralDir::RecordView& record,
                const CZorbPackage::UnpackLimits& limits, const FolderRoom& room,
                class CZorbPackageNameSet& names, CString& colonName);
  // Which files to inflate so that the others, each held to what its data
  // could give (bounds) and to the largest announced size, cannot come to
  // more than the limits allow.
  std::vector<bool> ToInflate(std::vector<uint64_t>& bounds,
                              const CZorbPackage::UnpackLimits& limits) const;
  // The entry's local header agrees with its record and its data lies
  // within the file; start is where the data begins, bound the most it
  // could give whatever the codes at its head.
  bool CheckData(pkg::IPkgFSFileCommon& file, uint32_t crc, const Entry& entry, uint64_t& start,
                 uint64_t& bound);
  // The bound of a deflated entry's data from the codes at its head.
  bool HeadBound(pkg::IPkgFSFileCommon& file, uint64_t start, const Entry& entry, uint64_t& bound);
  bool Inflates(pkg::IPkgFSFileCommon& file, uint64_t start, const Entry& entry);

  std::vector<Entry> m_entries;
  // The names of the entries, one after the other, in storage made once
  // for all of them.
  std::vector<char> m_names;
  uint64_t m_expandedBytes = 0;
  uint64_t m_length = 0;
  std::string m_reason;
  bool m_dataInflated = false;
  std::vector<unsigned char> m_buffer;  // input and output while inflating
  std::vector<uint8_t> m_local;         // a local header's name and extra field
};
