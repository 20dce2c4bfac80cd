/*
 * Tests MessageEscapeCodec, which replaces each of # & ' " < > with '#' followed by a letter from
 * A to F, and turns those escapes back. The checks cover fixed cases, the codec's table, random
 * round trips and the NUL-terminated buffer forms, all on one shared codec.
 */
#include "platform/tamb/MessageEscapeCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {
namespace PLEXAR_UNITY_ID {

const MessageEscapeCodec& codec() {
  static const MessageEscapeCodec c;
  return c;
}

TEST(MessageEscapeCodec, EncodesTheSixCharacters) {
  // '#' itself is escaped, as #A, so a literal '#' never reads as the start of an escape. Every
  // other byte, high bytes included, passes unchanged.
  const struct {
    std::string in, out;
  } cases[] = {
      {"a#b", "a#Ab"},
      {"a<b>c", "a#Eb#Fc"},
      {" & ", " #B "},
      {"\"", "#D"},
      {"'", "#C"},
      {"", ""},
      {"plain", "plain"},
      {"##", "#A#A"},
      {"\xC3\xA9<", "\xC3\xA9#E"},
      {"\"'", "#D#C"},
      {"\xC3\xA9#", "\xC3\xA9#A"},
  };
  for (const auto& c : cases) EXPECT_EQ(codec().encode(c.in), c.out) << c.in;
}

TEST(MessageEscapeCodec, DecodesEscapesAndForgivesTheRest) {
  // Decoding drops the '#' of an escape and maps the letter after it. A character outside A to F
  // stays as itself, so "##" gives "#", and a lone trailing '#' is dropped.
  const struct {
    std::string in, out;
  } cases[] = {
      {"#E#F", "<>"},
      {"#x", "x"},
      {"##", "#"},
      {"abc#", "abc"},
      {"#A#B#C#D", "#&'\""},
      {"\xFF\x80", "\xFF\x80"},
      // A high byte is copied and leaves the escape pending for the A.
      {"#\xC3"
       "A",
       "\xC3#"},
  };
  for (const auto& c : cases) EXPECT_EQ(codec().decode(c.in), c.out) << c.in;
}

TEST(MessageEscapeCodec, TheTableHasOneHalfPerDirection) {
  // Entry 0 and entry 128 are zero. At 128 plus a character, the upper half gives that character's
  // escape letter; the lower half maps each letter back to its character.
  EXPECT_EQ(codec().tableEntry(0), 0);
  EXPECT_EQ(codec().tableEntry(128), 0);
  const std::string escaped = "#&'\"<>";
  for (size_t i = 0; i < escaped.size(); ++i) {
    const auto c = static_cast<unsigned char>(escaped[i]);
    EXPECT_EQ(codec().tableEntry(128 + c), 'A' + i) << escaped[i];
    EXPECT_EQ(codec().tableEntry('A' + i), c) << escaped[i];
  }
  for (unsigned c = 1; c < 128; ++c) {
    if (escaped.find(static_cast<char>(c)) == std::string::npos) {
      EXPECT_EQ(codec().tableEntry(128 + c), c) << c;
    }
    if (c < 'A' || c > 'F') {
      EXPECT_EQ(codec().tableEntry(c), c) << c;
    }
  }
}

TEST(MessageEscapeCodec, AnyTextComesBackAndItsEncodedFormIsMarkupFree) {
  std::mt19937 random(20240611);
  // Biased towards the escaped characters, so they meet each other often.
  const std::string special = "#&'\"<>ABCDEF";
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const size_t length = random() % 64;
    for (size_t i = 0; i < length; ++i)
      text += random() % 2 ? special[random() % special.size()] : static_cast<char>(random() % 256);
    const std::string encoded = codec().encode(text);
    EXPECT_EQ(codec().decode(encoded), text);
    // '#' may remain as the escape mark, but none of the other five characters may.
    EXPECT_EQ(encoded.find_first_of("&'\"<>"), std::string::npos) << encoded;
    // Each byte grows to at most two.
    EXPECT_LE(encoded.size(), 2 * text.size());
  }
}

TEST(MessageEscapeCodec, BufferFormsStopAtTheTerminatorAndFitTheirBuffers) {
  for (size_t length : {size_t{0}, size_t{127}, size_t{128}, size_t{1000}}) {
    const std::string text(length, '<');
    // 2n+1 bytes fit n characters that are all escaped, plus the terminator. The 'x' fill shows
    // that the terminator was actually written.
    std::vector<char> encoded(2 * length + 1, 'x');
    codec().encodeMessage(text.c_str(), encoded.data());
    EXPECT_EQ(std::string(encoded.data()), codec().encode(text));
    std::vector<char> decoded(2 * length + 1, 'x');
    codec().decodeMessage(encoded.data(), decoded.data());
    EXPECT_EQ(std::string(decoded.data()), text);
  }
  char out[8];
  // Encoding stops at the embedded NUL, so only "a" is written.
  codec().encodeMessage("a\0<", out);
  EXPECT_STREQ(out, "a");
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
