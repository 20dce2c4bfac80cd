#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "package/CZorbPackage.h"

class CZorbZipDirectory;

// A YXP package: a zip archive built and unpacked by the Zip and UnZip
// programs in the application's resources folder. Packing hands the zip
// program the names of the files where they lie below the relative root;
// only a file it cannot name so (a link, one with a fork, a name spelled
// otherwise on disk or changed on the way) is staged in a temporary folder
// first. Unpacking unzips into a temporary folder, lists it and moves or
// copies it. The object owns a unique temporary root for its whole life.
// Every operation returns 0 or -1 and logs the reason.
//
// An archive is checked before it is unpacked: symbolic links, encrypted
// entries, compression methods other than stored and deflated, names that
// would leave the folder or land on one another, and more entries or bytes
// than the unpack limits allow are refused, and what the tool wrote is
// checked against the archive's directory afterwards.
class CZorbYxpPackage : public CZorbPackage {
 public:
  explicit CZorbYxpPackage(const char16_t* fileName = nullptr);
  ~CZorbYxpPackage() override;

  // Prepares an empty staging folder; the version is not used.
  int Create(const char16_t* fileName, int version) override;
  int PackFile(const char16_t* sourcePath, bool withResourceFork, bool stripExtension) override;
  // Copies a file, or makes a folder, in the staging folder.
  int PackFile(const char16_t* relativeName, const char16_t* sourcePath, bool withResourceFork,
               bool stripExtension) override;
  // Unzips the package into the unpack folder and lists it: relative
  // colon names, an empty folder's name ending in ":".
  int UnPackFileNames(CZorbTypedVector<CString>& names) override;
  // Moves what UnPackFileNames unpacked into the folder, or copies it where
  // the folder lies on another file system; -1 when any item could not be
  // moved or copied. A second call unpacks the package again. Each file gets the mode the archive
  // records, made readable and writable by its owner and writable by nobody else (the copy alone
  // would give it the folder's).
  int UnPackTo(const char16_t* folder) override;
  // A file that is no archive is not copied: the listing refuses it where it
  // lies. The copy taken is the one unpacked, not copied again.
  int TakePrivateCopy(const char16_t* destination) override;
  // Zips what was packed into the package (the leading entry first, when
  // one was asked for) and deletes the temporary root.
  int PackComplete() override;
  // The package starts with a stored entry "mimetype" holding this text.
  void SetLeadingMimeType(const std::string& mimeType) { m_mimeType = mimeType; }
  // What marks the archive at the colon path as made with a zip tool (see
  // GetZipToolMark); empty when it starts as a package does, or is no zip
  // archive that can be read at all.
  static std::string ZipToolMarkOf(const char16_t* path);

  int PackageZipFileImpl();
  int UnPackageZipFileImpl();
  // The argument vectors of the two programs (UTF-8). Packing writes the
  // object's own zip, whatever path is given; unpacking reads the one given.
  void PopulatePackCommandLineParameters(const CString& zipPath, std::vector<std::string>& out);
  void PopulateUnPackCommandLineParameters(const CString& zipPath, std::vector<std::string>& out);
  // Lists the tree below the folder (a colon path) as UnPackFileNames
  // gives it: each folder's items by name, a folder's items where it
  // stands, relative colon names. False, logged, when a folder cannot be
  // read to its end.
  bool GetFileList(CZorbTypedVector<CString>& names, const CString& folder);

  // The temporary paths, for tests.
  CString GetTempRoot() const { return CString(m_tempRoot); }
  CString GetStagingFolder() const;
  CString GetUnpackFolder() const;

 private:
  // Runs one of the programs; false (logged with format) when it cannot
  // start, fails or is killed. code gets its exit code, -1 for none. No
  // file the program writes grows beyond fileSizeLimit bytes, when set.
  bool RunTool(const std::vector<std::string>& arguments, const std::string& workingFolder,
               const char16_t* failureFormat, int* code = nullptr,
               std::optional<uint64_t> fileSizeLimit = std::nullopt);
  // What the tool wrote is what the directory announced: no link, each
  // file of its announced size. Each item is then made writable by its
  // owner and by nobody else, and each file's mode kept for UnPackTo.
  bool CheckUnpacked(const CZorbZipDirectory& directory);
  // What is wrong with the archive's leading "mimetype" entry, which a
  // package made with a zip tool lacks or keeps compressed (see
  // GetZipToolMark); empty when it stands first, stored.
  static std::string MimetypeProblem(const CZorbZipDirectory& directory);
  // The items below path (POSIX), their names after relative (colon form,
  // empty or ending in ":"); both are given back as they came.
  bool ListTree(std::string& path, std::u16string& relative, CZorbTypedVector<CString>& names);
  enum class MoveResult { kMoved, kNotHere, kFailed };
  // Renames each item of the unpack folder into the empty target folder.
  // kNotHere when the two lie on different file systems or the target is
  // not an empty folder (the copy then decides); kFailed, with the items
  // put back, when a rename fails.
  MoveResult MoveUnpacked(const std::string& target);

  // The relative name (POSIX) under which the zip program finds the file
  // below the relative root; false when it must be staged.
  bool NameBelowRoot(const CString& name, const char16_t* sourcePath, std::string& relative);
  // Runs the zip program in the folder with the arguments after the
  // archive's path, and the names on its standard input.
  bool RunZip(const std::string& archive, const std::string& folder,
              const std::vector<std::string>& options, const std::string& names);

  char16_t m_tempZipPath[kMaxPath + 1];
  std::string m_mimeType;
  // Files named where they lie, relative to the root, in packing order.
  std::string m_rootPosix;
  std::vector<std::string> m_named;
  bool m_staged = false;
  // The items of each folder looked at, with their kinds (DT_ values).
  std::map<std::string, std::map<std::string, unsigned char>> m_listedFolders;
  // The relative root, as given and as the disk spells it, worked out once
  // for the files below it rather than once a file.
  CString m_resolvedRoot;
  std::string m_rootLiteral;
  std::string m_resolvedRootPath;
  char16_t m_tempRoot[kMaxPath + 1];
  // The unpack folder holds what the last UnPackFileNames checked.
  bool m_unpacked = false;
  // Its items were moved to a target: it is empty now.
  bool m_movedOut = false;
  // Its files ("/"-separated, relative) and their modes.
  std::vector<std::pair<std::string, uint32_t>> m_fileModes;
};
