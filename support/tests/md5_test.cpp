/*
 * Checks md5_t against known digests. digest_of feeds a whole message through one update call, and
 * hex turns the final digest into lowercase hexadecimal text. A second test splits each message
 * into chunks of several sizes and expects the same digest as the single call. A third test shows
 * that final ends one message and leaves the object ready for the next, and that reset discards
 * input that has not been finished.
 */
#include "support/md5_t.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {
namespace PLEXAR_UNITY_ID {

using vesko::md5_t;

// Each byte becomes two lowercase hex digits. byte holds those two digits plus the NUL that
// snprintf writes, so the byte 0x0a appends "0a".
std::string hex(md5_t::digest_t const& digest) {
  std::string result;
  char byte[3];
  for (std::uint8_t b : digest) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    result += byte;
  }
  return result;
}

std::string digest_of(std::string const& message) {
  md5_t md5;
  // The length is passed as std::uint32_t; every message in this file is far below that range.
  md5.update(message.data(), std::uint32_t(message.size()));
  return hex(md5.final());
}

struct Vector {
  std::string message;
  char const* digest;
};

// The test suite of RFC 1321, then messages around the padding boundary:
// up to 55 bytes the length fits behind the 0x80 in the same block, from 56
// on it takes a second one.
Vector const vectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
    {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
    {std::string(57, 'a'), "652b906d60af96844ebd21b674f35e93"},
    {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
    {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
    {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
    {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
    {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
};

TEST(Md5, DigestsOfKnownMessages) {
  for (Vector const& v : vectors) {
    SCOPED_TRACE("length " + std::to_string(v.message.size()));
    EXPECT_EQ(digest_of(v.message), v.digest);
  }
}

TEST(Md5, ChunksOfAnySizeGiveTheSameDigest) {
  for (Vector const& v : vectors) {
    // MD5 works on 64-byte blocks. Chunks of 1, 3, 63, 64 and 65 bytes make updates end before, on
    // and after a block edge, so partial blocks must carry over between calls.
    for (std::size_t chunk : {1u, 3u, 63u, 64u, 65u}) {
      SCOPED_TRACE("length " + std::to_string(v.message.size()) + " in chunks of " +
                   std::to_string(chunk));
      md5_t md5;
      for (std::size_t at = 0; at < v.message.size(); at += chunk) {
        // The last chunk is cut to what remains. For example, 57 bytes in chunks of 63 give one
        // update of 57, and 57 bytes in chunks of 3 give nineteen updates of 3.
        std::size_t size = std::min(chunk, v.message.size() - at);
        md5.update(v.message.data() + at, std::uint32_t(size));
      }
      // An empty update with a null pointer must leave the running state alone, because the digest
      // is still expected to be that of the message.
      md5.update(nullptr, 0);
      EXPECT_EQ(hex(md5.final()), v.digest);
    }
  }
}

TEST(Md5, FinalStartsTheNextMessage) {
  md5_t md5;
  md5.update("abc", 3);
  EXPECT_EQ(hex(md5.final()), "900150983cd24fb0d6963f7d28e17f72");
  // After final the object is hashing a new, empty message, so a second final with no update gives
  // the empty-message digest.
  EXPECT_EQ(hex(md5.final()), "d41d8cd98f00b204e9800998ecf8427e");
  md5.update("xyz", 3);
  // reset drops the pending "xyz", so the next digest covers only "a".
  md5.reset();
  md5.update("a", 1);
  EXPECT_EQ(hex(md5.final()), "0cc175b9c0f1b6a831c399e269772661");
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
