/*
 * Exercises CFile and CResFile against a sandbox volume named "Test", checking results both
 * through the classes and directly on disk through the sandbox's posix paths. The tests cover
 * opening, creating and replacing files through colon paths, reading, writing and seeking, the
 * data and resource forks, and which stream object backs each open mode. They also cover copying
 * and removing through FSRefs, the path cache, and a create that fails under an injected fault.
 * gtest builds a fresh fixture, and so a fresh SandboxMachine, for each test, so files one test
 * writes are not seen by another. A resource fork shows on disk as a "._" sidecar beside its file.
 */
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/CBufferedFile.h"
#include "foundation/CFile.h"
#include "foundation/CRawFile.h"
#include "foundation/CResFile.h"
#include "foundation/FSRefCache.h"
#include "foundation/FSRefCopyFile.h"
#include "platform/os/AppleDouble.h"
#include "platform/os/Catalog.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/FileRef.h"
#include "platform/os/MacStatus.h"
#include "testsupport/SandboxMachine.h"

namespace {
namespace PLEXAR_UNITY_ID {

class CFileTest : public ::testing::Test {
 protected:
  // Colon paths read "Test:a:b", on a volume over an empty folder.
  testsupport::SandboxMachine sandbox{testsupport::SandboxMachine::bareVolume("Test")};

  // Widens each char to one UTF-16 unit of the same value, so only ASCII input comes out as the
  // same text.
  static std::u16string Utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
  }

  // Gives true only when the file has a buffer and the stream behind it is of type Stream; a
  // closed file, with no buffer, gives false instead of dereferencing null.
  template <class Stream>
  static bool Uses(const CFile& file) {
    return file.m_fileBuffer && dynamic_cast<const Stream*>(file.m_fileBuffer->GetStream());
  }
};

TEST_F(CFileTest, OpeningMissingFilesFails) {
  CFile file;
  // Neither mode 0 nor mode 1 creates a missing file, and a failed Open leaves the object closed.
  EXPECT_FALSE(file.Open(sandbox.colon("missing").c_str(), 0));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.Open(sandbox.colon("missing").c_str(), 1));
  EXPECT_FALSE(file.IsOpen());
  // A parent folder that does not exist fails even when creating.
  EXPECT_FALSE(file.Open(sandbox.colon("nofolder/f").c_str(), 4097));
  EXPECT_FALSE(sandbox.exists("nofolder"));
  // Paths the volume table refuses.
  EXPECT_FALSE(file.Open(u"Other:f", 4097));
  // A path with a ".." step is refused as well.
  EXPECT_FALSE(file.Open(sandbox.colon("a/../f").c_str(), 4097));
  // A null path fails rather than being dereferenced.
  EXPECT_FALSE(file.Open(nullptr, 0));
}

TEST_F(CFileTest, CreateReplacesWithTypeAndCreator) {
  sandbox.writeFile("f.txt", "old content");
  {
    CFile file;
    // Mode 4097 on an existing file truncates it: the length is 0 before anything is written.
    ASSERT_TRUE(file.Open(sandbox.colon("f.txt").c_str(), 4097));
    EXPECT_EQ(file.GetLength(), 0);
    // Write returns 0 on success, while Read returns a count of bytes.
    EXPECT_EQ(file.Write("new", 3), 0);
    file.Close();
  }
  EXPECT_EQ(sandbox.readFile("f.txt"), "new");
  uint8_t info[platform::kFinderInfoSize];
  ASSERT_EQ(platform::readFinderInfo(sandbox.posix("f.txt"), info), platform::noErr);
  EXPECT_EQ(platform::finderInfoType(info), 0x54455854u);     // TEXT
  EXPECT_EQ(platform::finderInfoCreator(info), 0x74747874u);  // ttxt

  // Type and creator set before Open are what the created file gets; the default object above got
  // TEXT and ttxt.
  CFile other;
  other.m_type = 0x4B585020;     // 'KXP '
  other.m_creator = 0x4D4D5846;  // 'MMXF'
  ASSERT_TRUE(other.Open(sandbox.colon("pkg.kxp").c_str(), 4097));
  other.Close();
  ASSERT_EQ(platform::readFinderInfo(sandbox.posix("pkg.kxp"), info), platform::noErr);
  EXPECT_EQ(platform::finderInfoType(info), 0x4B585020u);
  EXPECT_EQ(platform::finderInfoCreator(info), 0x4D4D5846u);
}

TEST_F(CFileTest, LongNamesAreCreatedUnderTheirFirst255Units) {
  const std::string name(300, 'n');
  CFile file;
  // The 300-unit name is created under its first 255 units.
  ASSERT_TRUE(file.Open(sandbox.colon(name).c_str(), 4097));
  file.Close();
  EXPECT_TRUE(sandbox.exists(std::string(255, 'n')));
}

TEST_F(CFileTest, NamesWithSlashesAndCaseVariants) {
  std::filesystem::create_directory(sandbox.posix("Folder"));
  sandbox.writeFile("Folder/Read Me.TXT", "hello");
  CFile file;
  // Lookup ignores case: the lower-case path finds "Folder/Read Me.TXT".
  ASSERT_TRUE(file.Open(sandbox.colon("folder/read me.txt").c_str(), 0));
  char buf[8];
  // Read returns how many bytes it got: 5 of the 8 asked for.
  EXPECT_EQ(file.Read(buf, 8), 5u);
  file.Close();
  // "/" in a name is stored as ":" on disk.
  ASSERT_TRUE(file.Open(u"Test:a/b", 4097));
  file.Close();
  EXPECT_TRUE(sandbox.exists("a:b"));
}

TEST_F(CFileTest, ReadWriteAndSeek) {
  sandbox.writeFile("f", "0123456789");
  CFile file;
  ASSERT_TRUE(file.Open(sandbox.colon("f").c_str(), 1));
  char buf[16];
  // Zero-length reads and writes succeed and move nothing.
  EXPECT_EQ(file.Read(buf, 0), 0u);
  EXPECT_EQ(file.Write(buf, 0), 0);
  // Seek returns the new position: 10 - 4 = 6.
  EXPECT_EQ(file.Seek(-4, CFile::kFromEnd), 6);
  EXPECT_EQ(file.Read(buf, 10), 4u);  // across the end: what was left
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(file.Read(buf, 10), 0u);
  EXPECT_EQ(file.SeekToBegin(), 0);
  EXPECT_EQ(file.Seek(3, CFile::kFromCurrent), 3);
  // Writing inside the file overwrites "34" with "ab" without changing the length; the position
  // ends at 3 + 2 = 5.
  EXPECT_EQ(file.Write("ab", 2), 0);
  EXPECT_EQ(file.GetLength(), 10);
  EXPECT_EQ(file.GetPosition(), 5);  // GetLength leaves the position
  EXPECT_EQ(file.SeekToEnd(), 10);
  // Writing at the end extends the file: 10 + 2 = 12.
  EXPECT_EQ(file.Write("XY", 2), 0);
  EXPECT_EQ(file.GetLength(), 12);
  file.Close();
  EXPECT_EQ(sandbox.readFile("f"), "012ab56789XY");
  EXPECT_FALSE(file.IsOpen());
  file.Close();  // closing twice does nothing
}

TEST_F(CFileTest, StreamFollowsAccessAndFork) {
  sandbox.writeFile("f", "data");
  CFile reader, raw, writer;
  ASSERT_TRUE(reader.Open(sandbox.colon("f").c_str(), 0));
  EXPECT_TRUE(Uses<CBufferedFile>(reader));
  // Passing true with mode 0 gives an unbuffered CRawFile, while plain reads and writes go through
  // CBufferedFile.
  ASSERT_TRUE(raw.Open(sandbox.colon("f").c_str(), 0, true));
  EXPECT_TRUE(Uses<CRawFile>(raw));
  ASSERT_TRUE(writer.Open(sandbox.colon("f").c_str(), 1));
  EXPECT_TRUE(Uses<CBufferedFile>(writer));
  CResFile rsrcRead, rsrcWrite;
  ASSERT_TRUE(rsrcRead.Open(sandbox.colon("f").c_str(), 0));
  EXPECT_TRUE(Uses<CBufferedFile>(rsrcRead));
  // For CResFile the third argument still leaves a CBufferedFile behind a write.
  ASSERT_TRUE(rsrcWrite.Open(sandbox.colon("f").c_str(), 1, true));
  EXPECT_TRUE(Uses<CBufferedFile>(rsrcWrite));
  // An open object is not opened again.
  EXPECT_FALSE(reader.Open(sandbox.colon("f").c_str(), 0));
}

// Read through a window: the file's bytes, across window ends and after
// moves, and never a write or a new file.
TEST_F(CFileTest, BufferedReadingReadsOnly) {
  // Three full windows plus 17 bytes, so the last window is only partly filled.
  std::string bytes(3 * CBufferedFile::kBufferSize + 17, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  sandbox.writeFile("big", bytes);
  CFile file;
  ASSERT_TRUE(file.Open(sandbox.colon("big").c_str(), CFile::kReadBuffered));
  EXPECT_TRUE(Uses<CBufferedFile>(file));
  EXPECT_EQ(file.GetLength(), static_cast<int64_t>(bytes.size()));
  std::string back(bytes.size(), '\0');
  size_t done = 0;
  // Piece sizes run 1, 4, 13, 40 and so on by piece * 3 % 4093 + 1, so reads of many sizes start
  // and end across window boundaries; min caps each at what is left.
  for (unsigned int piece = 1; done < bytes.size(); piece = piece * 3 % 4093 + 1)
    done += file.Read(&back[done], std::min<unsigned int>(piece, bytes.size() - done));
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(file.Read(back.data(), 1), 0u);
  // Two bytes before the first window ends, so the four-byte read spans two windows after a seek.
  const int64_t at = CBufferedFile::kBufferSize - 2;
  EXPECT_EQ(file.Seek(at, CFile::kFromStart), at);
  char four[4];
  ASSERT_EQ(file.Read(four, 4), 4u);
  EXPECT_EQ(std::string(four, 4), bytes.substr(at, 4));
  // A file opened with kReadBuffered refuses writes: Write returns non-zero and the bytes on disk
  // stay as they were.
  EXPECT_NE(file.Write("x", 1), 0);
  file.Close();
  EXPECT_EQ(sandbox.readFile("big"), bytes);
  // kReadBuffered never creates a file.
  EXPECT_FALSE(file.Open(sandbox.colon("missing").c_str(), CFile::kReadBuffered));
  EXPECT_FALSE(sandbox.exists("missing"));
}

TEST_F(CFileTest, ResourceForkRoundTripCopyAndDelete) {
  sandbox.writeFile("doc", "data fork");
  const std::string rsrc(200000, 'r');
  {
    CResFile file;
    // Mode 1 on CResFile writes the resource fork of the existing file, which lands in an
    // AppleDouble sidecar.
    ASSERT_TRUE(file.Open(sandbox.colon("doc").c_str(), 1));
    ASSERT_EQ(file.Write(rsrc.data(), static_cast<unsigned int>(rsrc.size())), 0);
    file.Close();
  }
  EXPECT_TRUE(platform::hasSidecar(sandbox.posix("doc")));
  {
    CResFile file;
    ASSERT_TRUE(file.Open(sandbox.colon("doc").c_str(), 0));
    EXPECT_EQ(file.GetLength(), 200000);
    std::string back(rsrc.size(), '\0');
    EXPECT_EQ(file.Read(back.data(), static_cast<unsigned int>(back.size())), rsrc.size());
    EXPECT_TRUE(back == rsrc);
  }
  CFile data;
  ASSERT_TRUE(data.Open(sandbox.colon("doc").c_str(), 0));
  // The data fork still holds its 9 bytes: the fork write left it alone.
  EXPECT_EQ(data.GetLength(), 9);
  data.Close();

  std::filesystem::create_directory(sandbox.posix("copies"));
  platform::FSRef source, folder;
  ASSERT_TRUE(GetFSRefCached(CString(sandbox.colon("doc").c_str()), source));
  // The trailing "/" becomes a trailing colon, so this resolves the folder itself.
  ASSERT_TRUE(GetFSRefCached(CString(sandbox.colon("copies/").c_str()), folder));
  platform::HFSUniStr255 name;
  ASSERT_TRUE(platform::posixNameToHfs("doc copy", name));
  // The copy carries the resource fork along: its fork reads back 200000 bytes.
  ASSERT_EQ(FSRefCopyFile(source, folder, name), platform::noErr);
  {
    CResFile copy;
    ASSERT_TRUE(copy.Open(sandbox.colon("copies/doc copy").c_str(), 0));
    EXPECT_EQ(copy.GetLength(), 200000);
  }

  CFile remover;
  // Remove takes the sidecar with the file, leaving "copies" empty and no "._doc".
  remover.Remove(sandbox.colon("doc").c_str());
  remover.Remove(sandbox.colon("copies/doc copy").c_str());
  EXPECT_TRUE(std::filesystem::is_empty(sandbox.posix("copies")));
  EXPECT_FALSE(sandbox.exists("doc"));
  EXPECT_FALSE(sandbox.exists("._doc"));
}

TEST_F(CFileTest, CreatingOverAFileDropsItsResourceFork) {
  sandbox.writeFile("doc", "x");
  {
    CResFile file;
    ASSERT_TRUE(file.Open(sandbox.colon("doc").c_str(), 1));
    ASSERT_EQ(file.Write("rsrc", 4), 0);
  }
  CFile file;
  // Creating over a file that had a resource fork removes its sidecar, so the new file starts with
  // no fork.
  ASSERT_TRUE(file.Open(sandbox.colon("doc").c_str(), 4097));
  file.Close();
  EXPECT_FALSE(sandbox.exists("._doc"));
}

TEST_F(CFileTest, PathCacheHitsAndStaleEntries) {
  sandbox.writeFile("f", "x");
  const CString path(sandbox.colon("f").c_str());
  platform::FSRef ref;
  bool found = true;
  // The last argument forces a fresh lookup; found tells whether the cache answered: false the
  // first time, true the second, false again when forced.
  ASSERT_TRUE(GetFSRefCached(path, ref, &found, false));
  EXPECT_FALSE(found);
  ASSERT_TRUE(GetFSRefCached(path, ref, &found, false));
  EXPECT_TRUE(found);
  ASSERT_TRUE(GetFSRefCached(path, ref, &found, true));
  EXPECT_FALSE(found);

  CFile().Remove(path);
  // After the removal the cached entry is stale: the lookup fails and reports no hit.
  EXPECT_FALSE(GetFSRefCached(path, ref, &found, false));
  EXPECT_FALSE(found);
  // A new item at the path is found afresh, not through the stale entry.
  sandbox.writeFile("f", "y");
  ASSERT_TRUE(GetFSRefCached(path, ref, &found, false));
  EXPECT_FALSE(found);

  // Erasing the entry makes the next lookup a miss again.
  EraseFSRefCache(path);
  ASSERT_TRUE(GetFSRefCached(path, ref, &found, false));
  EXPECT_FALSE(found);
  // An empty path is never resolved.
  EXPECT_FALSE(GetFSRefCached(CString(u""), ref, &found, false));
  // A trailing ":" asks for a folder.
  EXPECT_FALSE(GetFSRefCached(CString(sandbox.colon("f/").c_str()), ref));
  EXPECT_TRUE(GetFSRefCached(CString(u"Test:"), ref));
}

TEST_F(CFileTest, FailedCreateLeavesNothingOpen) {
  platform::FaultInjectingFileSystem fs;
  // While use lives, file-system calls go through fs; failing the write-open of "/new" with ENOSPC
  // stands for a full disk.
  platform::FileSystemOverride use(fs);
  fs.failPath("/new", ENOSPC, platform::kFsOpenWrite);
  CFile file;
  EXPECT_FALSE(file.Open(sandbox.colon("new").c_str(), 4097));
  EXPECT_FALSE(file.IsOpen());
  // The failed create leaves no half-made file on disk.
  EXPECT_FALSE(sandbox.exists("new"));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
