/*
 * Tests ZipPkgStream, the iostream over one entry's data, in the three ways its buffer opens. It
 * can read an entry's stored bytes from the package file, write straight into the target archive,
 * or read or write a temporary file. FakeOwner stands in for the entry behind the stream. It
 * counts header writes, size reports, temporary files made and close notices, and it supplies the
 * temporary file that a read stream moves onto when it must seek or when the entry has been
 * rewritten. OneEntry builds a one-entry archive in memory and computes where its data begins.
 * Failures are checked through the codes codeOf returns.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "pkg/PackageException.h"
#include "pkg/ZipPkgStream.h"
#include "pkg/ZpCentralDirEntry.h"
#include "pkg/tests/ZipTestSupport.h"

namespace {
namespace PLEXAR_UNITY_ID {

using namespace pkg::zip;
using pkg::PackageException;
using pkgtest::ArchiveReader;
using pkgtest::ArchiveWriter;
using pkgtest::codeOf;
using pkgtest::MemoryFile;

// Records what the stream asks of its entry.
class FakeOwner : public IZipStreamOwner {
 public:
  // Returns the current temporary file. It stays null until the stream asks for one or a test sets
  // it.
  std::shared_ptr<pkg::IPkgFSFileCommon> streamTempFile() override { return temp; }
  // Each call makes a new MemoryFile filled with contents and replaces temp. Tests set contents to
  // the entry's plain text, so a stream moved onto the file sees the same data.
  std::shared_ptr<pkg::IPkgFSFileCommon> streamCreateTempFile() override {
    ++tempFilesMade;
    temp = std::make_shared<MemoryFile>(contents);
    return temp;
  }
  void streamWriteLocalHeader() override {
    ++headersWritten;
    // Puts three bytes before the data, so the compressed size equals the target's length minus 3.
    if (target) target->write("HDR", 3);
  }
  void streamSetSizes(uint64_t u, uint64_t c, uint32_t checksum) override {
    uncompressed = u;
    compressed = c;
    crc = checksum;
    ++sizesSet;
  }
  void streamClosed(ZipPkgStream*) override { ++closedCalls; }
  pkg::SPRefType<pkg::IPkgFile> streamFile() override { return nullptr; }

  std::shared_ptr<pkg::IPkgFSFileCommon> temp;
  std::shared_ptr<MemoryFile> target;
  std::string contents;  // what a new temporary file starts with
  int tempFilesMade = 0;
  int headersWritten = 0;
  int sizesSet = 0;
  int closedCalls = 0;
  uint64_t uncompressed = 0, compressed = 0;
  uint32_t crc = 0;
};

struct OneEntry {
  // The archive lives only in memory.
  std::shared_ptr<MemoryFile> file = std::make_shared<MemoryFile>();
  std::shared_ptr<ZpCentralDirEntry> record;
  uint64_t dataStart = 0;

  OneEntry(const std::string& text, uint16_t method) {
    ArchiveWriter writer(file);
    record = writer.add("e", text, method);
    writer.finish();
    // The data begins right after the local header: the header's offset plus the size of the local
    // entry read back from the file.
    dataStart = record->localHeaderOffset + record->fetchLocalEntry(*file)->getSize();
  }
};

TEST(StreamBuf, WordsCharactersAndPutBackReadThroughTheStream) {
  // Method 8 is deflate.
  OneEntry entry("application/vnd.test+zip  second\nthird", 8);
  FakeOwner owner;
  ZipPkgStream stream(&owner);
  // false asks for decoded data. StreamDataTest passes true for a raw copy.
  stream.buffer().openPackageRead(entry.file, entry.dataStart, *entry.record, false);
  std::string word;
  stream >> word;
  EXPECT_EQ("application/vnd.test+zip", word);
  stream >> word;
  EXPECT_EQ("second", word);
  // Up to four characters can be put back.
  char c;
  // After reading "second", operator>> leaves the newline unread.
  stream.get(c);
  EXPECT_EQ('\n', c);
  char four[4];
  stream.read(four, 4);
  EXPECT_EQ("thir", std::string(four, 4));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(stream.unget().good()) << i;
  stream.read(four, 4);
  EXPECT_EQ("thir", std::string(four, 4));
  // After four characters are put back, the re-read returns "thir" again, and 'd' is the last
  // character before end of file.
  EXPECT_EQ('d', stream.get());
  EXPECT_EQ(std::char_traits<char>::eof(), stream.get());
  stream.clear();
  stream.close();
  EXPECT_EQ(1, owner.closedCalls);
  // A read stream never reports sizes to its owner.
  EXPECT_EQ(0, owner.sizesSet);
}

TEST(StreamBuf, SeekingAReadStreamMovesItOntoTheTemporaryFile) {
  const std::string text = "0123456789abcdefghij";
  OneEntry entry(text, 8);
  FakeOwner owner;
  owner.contents = text;
  ZipPkgStream stream(&owner);
  stream.buffer().openPackageRead(entry.file, entry.dataStart, *entry.record, false);
  char two[2];
  stream.read(two, 2);
  // Reporting the position, or seeking to where the stream is, moves nothing.
  EXPECT_EQ(2, stream.tellg());
  stream.seekg(2);
  EXPECT_EQ(0, owner.tempFilesMade);
  // An end-relative seek needs the decoded length, so the stream moves onto a temporary file. It
  // is made once here.
  stream.seekg(-3, std::ios_base::end);
  EXPECT_EQ(1, owner.tempFilesMade);
  EXPECT_TRUE(stream.buffer().readsTempFile());
  std::string rest(3, '\0');
  // With 20 characters, three from the end gives "hij".
  stream.read(rest.data(), 3);
  EXPECT_EQ("hij", rest);
  stream.clear();
  // Later seeks stay on the same temporary file. After '5' is read the position is 6, and +2 from
  // there reads '8'.
  stream.seekg(5, std::ios_base::beg);
  EXPECT_EQ('5', stream.get());
  stream.seekg(2, std::ios_base::cur);
  EXPECT_EQ('8', stream.get());
  EXPECT_EQ(1, owner.tempFilesMade);
  // A position past what a file can hold fails the seek and moves nothing.
  stream.seekg(std::numeric_limits<std::streamoff>::max(), std::ios_base::cur);
  EXPECT_TRUE(stream.fail());
  stream.clear();
  // The failed seek left the position at 9, right after '8'.
  EXPECT_EQ('9', stream.get());
}

TEST(StreamBuf, AReadStreamFollowsTheEntryOntoItsNewContents) {
  OneEntry entry("old contents here", 0);
  FakeOwner owner;
  ZipPkgStream stream(&owner);
  stream.buffer().openPackageRead(entry.file, entry.dataStart, *entry.record, false);
  char four[4];
  stream.read(four, 4);
  EXPECT_EQ("old ", std::string(four, 4));
  // The entry was rewritten meanwhile: the stream goes on in the new data.
  owner.temp = std::make_shared<MemoryFile>(std::string("NEW CONTENTS"));
  stream.read(four, 4);
  EXPECT_EQ("CONT", std::string(four, 4));
}

TEST(StreamBuf, WritingStraightIntoTheTargetWritesTheHeaderOnceAndReportsSizes) {
  FakeOwner owner;
  owner.target = std::make_shared<MemoryFile>();
  {
    ZipPkgStream stream(&owner);
    stream.buffer().openTargetWrite(owner.target, 8, false);
    EXPECT_EQ(0, owner.headersWritten) << "not before the first byte";
    stream << "hello, "
           << "world";
    stream.put('!');
    // Three writes still produce only one header.
    EXPECT_EQ(1, owner.headersWritten);
    // A compressed write cannot move.
    EXPECT_EQ(23, codeOf([&] { stream.seekp(0); }));
    stream.clear();
    stream.close();
  }
  EXPECT_EQ(1, owner.headersWritten);
  EXPECT_EQ(1, owner.sizesSet);
  // 13 is the length of "hello, world!": 7 + 5 + 1.
  EXPECT_EQ(13u, owner.uncompressed);
  // Everything in the target after the 3 header bytes is compressed data.
  EXPECT_EQ(owner.target->bytes().size() - 3, owner.compressed);
  EXPECT_EQ(0x58988D13u, owner.crc) << "CRC-32 of \"hello, world!\"";
  EXPECT_EQ(1, owner.closedCalls);

  // A stream that wrote nothing still writes its header when it closes.
  FakeOwner empty;
  empty.target = std::make_shared<MemoryFile>();
  ZipPkgStream nothing(&empty);
  nothing.buffer().openTargetWrite(empty.target, 8, false);
  nothing.close();
  // Closing writes the header even though no byte was written, and it reports zero sizes.
  EXPECT_EQ(1, empty.headersWritten);
  EXPECT_EQ(0u, empty.uncompressed);
  EXPECT_EQ(0u, empty.compressed);
}

TEST(StreamBuf, TemporaryFileStreamsReportTheFilesLength) {
  FakeOwner owner;
  auto temp = std::make_shared<MemoryFile>();
  ZipPkgStream stream(&owner);
  stream.buffer().openTempFile(temp, std::ios_base::out);
  stream << "0123456789";
  // Overwriting bytes 2 and 3 leaves the length at 10.
  stream.seekp(2);
  stream << "AB";
  stream.close();
  EXPECT_EQ("01AB456789", temp->str());
  // The temporary file holds plain data, so both reported sizes equal its length.
  EXPECT_EQ(10u, owner.uncompressed);
  EXPECT_EQ(10u, owner.compressed);

  ZipPkgStream reader(&owner);
  reader.buffer().openTempFile(temp, std::ios_base::in);
  std::string word;
  reader >> word;
  EXPECT_EQ("01AB456789", word);
}

TEST(StreamBuf, FailuresReachTheCallerAsPackageExceptions) {
  const std::string text(5000, 'k');
  OneEntry entry(text, 8);
  // Flipping one bit of the recorded CRC makes the data disagree with its record.
  entry.record->header.crc32 ^= 0x10;
  // A read stream works without an owner.
  ZipPkgStream stream(nullptr);
  stream.buffer().openPackageRead(entry.file, entry.dataStart, *entry.record, false);
  std::vector<char> all(6000);
  // Reading through the whole entry fails with code 31.
  EXPECT_EQ(31, codeOf([&] { stream.read(all.data(), 6000); }));

  // Reading a write stream, and opening for both.
  FakeOwner owner;
  owner.target = std::make_shared<MemoryFile>();
  ZipPkgStream writer(&owner);
  writer.buffer().openTargetWrite(owner.target, 0, false);
  char c;
  // Reading from a write stream, and opening a temporary file for both in and out, each fail with
  // code 19.
  EXPECT_EQ(19, codeOf([&] { writer.read(&c, 1); }));
  ZipPkgStream both(&owner);
  EXPECT_EQ(19, codeOf([&] {
              both.buffer().openTempFile(owner.target, std::ios_base::in | std::ios_base::out);
            }));
}

TEST(StreamBuf, ClosingTellsTheEntryEvenWhenTheDataFails) {
  FakeOwner owner;
  owner.target = std::make_shared<MemoryFile>();
  owner.target->failWritesAfter = 3;  // the header fits, the data does not
  ZipPkgStream stream(&owner);
  stream.buffer().openTargetWrite(owner.target, 0, false);
  // The header's 3 bytes fit, then the data write fails with code 50.
  EXPECT_EQ(50, codeOf([&] { stream << "more than the disk takes"; }));
  stream.clear();
  stream.close();
  EXPECT_EQ(1, owner.closedCalls);
  // The stream ends closed, and its owner is told, despite the failed write.
  EXPECT_TRUE(stream.isClosed());
}

TEST(StreamBuf, TextGoesInAndWordsComeOutThroughSharedStreams) {
  FakeOwner owner;
  auto temp = std::make_shared<MemoryFile>();
  std::shared_ptr<pkg::IPkgStream> out = std::make_shared<ZipPkgStream>(&owner);
  static_cast<ZipPkgStream&>(*out).buffer().openTempFile(temp, std::ios_base::out);
  char name[] = "application/epub+zip";
  // Text and a char array are written through the shared pointer to the interface, not through a
  // concrete stream.
  out << "mimetype: " << name;
  out->close();
  EXPECT_EQ("mimetype: application/epub+zip", temp->str());

  std::shared_ptr<pkg::IPkgStream> in = std::make_shared<ZipPkgStream>(&owner);
  static_cast<ZipPkgStream&>(*in).buffer().openTempFile(temp, std::ios_base::in);
  std::string first, second;
  in >> first >> second;
  EXPECT_EQ("mimetype:", first);
  EXPECT_EQ("application/epub+zip", second);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
