/*
 * Tests person snapshots. split_parts cuts a picture into base64 texts of at most 11000 decoded
 * bytes each. These are sent as a header (PersonHeader) plus numbered parts (PersonPart), written
 * by to_json or to_preview_json and read by PersonMsg::parse from a JSON object or a positional
 * array. SnapAssembler gathers headers and parts per device and id in any order, and returns the
 * whole picture once the header and all n parts are in. It drops a picture on a bad part, an
 * out-of-range index or too many bytes, caps the pictures a device may hold, and expires entries
 * by the time passed to each call.
 */
#include "halmo_proto/person_snap.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halmo_proto/base64.hpp"

namespace {

using namespace halmo_proto::person_snap;
namespace base64 = halmo_proto::base64;

// A picture whose bytes tell their offsets apart.
std::string picture(std::size_t size) {
  std::string out(size, '\0');
  // The k/251 term keeps the pattern from repeating every 256 bytes, so a part joined at the wrong
  // offset makes the image differ.
  for (std::size_t k = 0; k < size; ++k) out[k] = static_cast<char>((k * 7 + k / 251) & 0xFF);
  return out;
}

// ts, w and h are fixed, so two headers built here compare equal when id and n match, which the
// assembler tests rely on.
PersonHeader header_of(std::string id, std::uint8_t n) {
  PersonHeader h;
  h.id = std::move(id);
  h.ts = 5;
  h.w = 640;
  h.h = 480;
  h.n = n;
  return h;
}

PersonPart part_of(std::string id, std::uint8_t i, std::string_view bytes) {
  // Raw bytes are base64-encoded here, so an assembled image is the concatenation of the byte
  // strings given.
  return PersonPart{std::move(id), i, base64::encode(bytes)};
}

// 11000 bytes make 3666 full groups of three plus 2 bytes, giving 3667 groups of four characters,
// which is 14668. One more byte starts a second part of 4 characters. An empty picture and one
// above 204800 bytes both yield no parts.
TEST(PersonSnapSplit, PartCountsAndSizes) {
  struct Case {
    std::size_t size;
    std::vector<std::size_t> text_sizes;
  };
  const Case cases[] = {
      {0, {}},
      {204801, {}},
      {1, {4}},
      {11000, {14668}},
      {11001, {14668, 4}},
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> sizes;
    for (const std::string& text : split_parts(picture(c.size))) sizes.push_back(text.size());
    EXPECT_EQ(sizes, c.text_sizes) << c.size;
  }
  // The largest picture, 204800 bytes, splits into 18 full parts of 11000 bytes and a last part of
  // 204800 − 198000 = 6800 bytes, 19 parts in all.
  const std::string whole = picture(204800);
  const std::vector<std::string> parts = split_parts(whole);
  ASSERT_EQ(parts.size(), 19u);
  std::string joined;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const auto bytes = (PersonPart{"s", static_cast<std::uint8_t>(k), parts[k]}).decode();
    ASSERT_TRUE(bytes) << k;
    EXPECT_EQ(bytes->size(), k < 18 ? 11000u : 6800u);
    joined += *bytes;
  }
  EXPECT_EQ(joined, whole);
}

// decode accepts only the standard alphabet with padding and no blanks, with zero unused bits in
// the last character. It takes at most 14668 characters and 11000 decoded bytes, and refuses empty
// text.
TEST(PersonSnapPart, DecodeLimits) {
  struct Case {
    const char* what;
    std::string d;
    bool ok;
  };
  const Case cases[] = {
      {"one byte", "QQ==", true},
      {"11000 bytes", base64::encode(picture(11000)), true},
      {"11001 bytes", base64::encode(picture(11001)), false},
      {"14669 characters", base64::encode(picture(11000)) + "A", false},
      {"empty", "", false},
      {"no padding", "QQ", false},
      {"url-safe alphabet", "-_8=", false},
      {"non-zero trailing bits", "QR==", false},
      {"blank inside", "QU E=", false},
  };
  for (const auto& c : cases) EXPECT_EQ((PersonPart{"s", 0, c.d}).decode().has_value(), c.ok) << c.what;
}

TEST(PersonSnapWrite, ExactTexts) {
  PersonHeader h = header_of("s1", 3);
  h.diem = 87;
  h.khung = Box{100, 50, 220, 190};
  // diem and khung are written only when set, and with quiet false to_json writes no quiet key.
  EXPECT_EQ(h.to_json(), R"({"t":"person","id":"s1","ts":5,"diem":87,"khung":[100,50,220,190],"w":640,"h":480,"n":3})");
  h.quiet = true;
  h.diem.reset();
  h.khung.reset();
  EXPECT_EQ(h.to_preview_json(), R"({"t":"preview","quiet":true,"id":"s1","ts":5,"w":640,"h":480,"n":3})");

  const PersonPart p{"s1", 2, "QQ=="};
  EXPECT_EQ(p.to_json(), R"({"t":"person_part","id":"s1","i":2,"d":"QQ=="})");
  EXPECT_EQ(p.to_preview_json(), R"({"t":"preview_part","id":"s1","i":2,"d":"QQ=="})");

  // A string that is not UTF-8, in the id or the data, makes to_json return an empty string.
  EXPECT_EQ(header_of("\xff", 1).to_json(), "");
  EXPECT_EQ((PersonPart{"s", 0, "\xff"}).to_json(), "");
}

// khung is [x, y, width, height], clipped to the picture. With w 320 and h 240, [100,50,500,400]
// gets width 320 − 100 = 220 and height 240 − 50 = 190, and the huge sizes clip to 1 by 1 without
// overflowing. A box starting at or past an edge, or with zero width or height, is dropped while
// the header still reads. A box of the wrong length, with a value outside uint32, or not an array
// refuses the header.
TEST(PersonSnapRead, HeaderLimitsAndBox) {
  struct Case {
    const char* json;
    bool ok;
    std::optional<Box> khung;
  };
  // Other limits: n at most 20, diem a whole number up to 100, w at least 1, h at most 8192, and
  // quiet a boolean if present (null refused). ts is required and non-negative. A repeated key
  // refuses the text, and unknown keys are ignored.
  const Case cases[] = {
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":3})", true, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":3,"khung":[100,50,500,400]})", true,
       Box{100, 50, 220, 190}},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":3,"khung":[100,50,10,10]})", true, Box{100, 50, 10, 10}},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":3,"khung":[319,239,4294967295,4294967295]})", true,
       Box{319, 239, 1, 1}},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":3,"khung":[320,0,10,10]})", true, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":3,"khung":[0,240,10,10]})", true, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":3,"khung":[0,0,0,10]})", true, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":3,"khung":[0,0,10,0]})", true, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":3,"khung":null})", true, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":3,"khung":[1,2,3]})", false, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":3,"khung":[1,2,3,4,5]})", false, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":3,"khung":[1,2,3,-4]})", false, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":3,"khung":[1,2,3,4294967296]})", false, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":3,"khung":{}})", false, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":1,"h":8192,"n":20,"diem":100})", true, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":0})", true, std::nullopt},  // the assembler refuses it
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":21})", false, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":256})", false, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":3,"diem":101})", false, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":3,"diem":256})", false, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":3,"diem":null})", true, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":3,"diem":50.0})", false, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":0,"h":240,"n":3})", false, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":8193,"n":3})", false, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":3,"quiet":true})", true, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":3,"quiet":null})", false, std::nullopt},
      {R"({"t":"person","id":"s1","w":320,"h":240,"n":3})", false, std::nullopt},
      {R"({"t":"person","id":"s1","ts":-5,"w":320,"h":240,"n":3})", false, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":3,"w":320})", false, std::nullopt},
      {R"({"t":"person","id":"s1","ts":5,"w":320,"h":240,"n":3,"x":[[]]})", true, std::nullopt},
      {R"({"t":"preview","id":"s1","ts":5,"w":320,"h":240,"n":3})", true, std::nullopt},
      {R"({"t":"Person","id":"s1","ts":5,"w":320,"h":240,"n":3})", false, std::nullopt},
      {R"({"id":"s1","ts":5,"w":320,"h":240,"n":3})", false, std::nullopt},
      {R"(["person",false,"s1",5,null,[100,50,500,400],320,240,3])", true, Box{100, 50, 220, 190}},
      {R"(["person",false,"s1",5,null,null,320,240])", false, std::nullopt},
      {R"(["person",false,"s1",5,null,null,320,240,3,0])", false, std::nullopt},
      {R"(["person",null,"s1",5,null,null,320,240,3])", false, std::nullopt},
  };
  // The array cases give fields by position: kind, quiet, id, ts, diem, khung, w, h, n. Exactly
  // nine entries are needed, with a boolean quiet.
  for (const auto& c : cases) {
    const auto msg = PersonMsg::parse(c.json);
    ASSERT_EQ(msg.has_value(), c.ok) << c.json;
    if (!msg) continue;
    // Ordinary and preview headers both hold a PersonHeader, so the box is compared whichever kind
    // was read.
    const PersonHeader& h = std::holds_alternative<PersonMsg::Header>(msg->v)
                                ? std::get<PersonMsg::Header>(msg->v).header
                                : std::get<PersonMsg::PreviewHeader>(msg->v).header;
    EXPECT_EQ(h.khung, c.khung) << c.json;
  }
}

// A part's index must be below 20, and its id 1 to 32 letters, digits, "-" or "_". "d" must be a
// string, and its base64 is left for decode. In array form a part is kind, id, index, data.
TEST(PersonSnapRead, PartLimitsAndIds) {
  struct Case {
    const char* json;
    bool ok;
  };
  const Case cases[] = {
      {R"({"t":"person_part","id":"s1","i":19,"d":"QQ=="})", true},
      {R"({"t":"person_part","id":"s1","i":20,"d":"QQ=="})", false},
      {R"({"t":"person_part","id":"s1","i":0,"d":"not base64 at all"})", true},  // checked when decoded
      {R"({"t":"preview_part","id":"A-z_09","i":0,"d":""})", true},
      {R"({"t":"person_part","id":"abcdefghijklmnopqrstuvwxyz012345","i":0,"d":""})", true},
      {R"({"t":"person_part","id":"abcdefghijklmnopqrstuvwxyz0123456","i":0,"d":""})", false},
      {R"({"t":"person_part","id":"","i":0,"d":""})", false},
      {R"({"t":"person_part","id":"a.b","i":0,"d":""})", false},
      {R"({"t":"person_part","id":"\u00e9","i":0,"d":""})", false},
      {R"({"t":"person_part","id":"s1","i":0})", false},
      {R"({"t":"person_part","id":"s1","i":0,"d":null})", false},
      {R"({"t":"person_part","id":"s1","ts":5,"w":320,"h":240,"n":3})", false},  // header fields
      {R"(["person_part","s1",3,"QQ=="])", true},
      {R"(["preview_part","s1",3])", false},
  };
  for (const auto& c : cases) EXPECT_EQ(PersonMsg::parse(c.json).has_value(), c.ok) << c.json;

  const auto read = PersonMsg::parse(R"({"t":"preview_part","id":"s9","i":4,"d":"QQ=="})");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (PersonMsg{PersonMsg::PreviewPart{PersonPart{"s9", 4, "QQ=="}}}));
}

// diem 0, a box covering the whole picture and the top index 19 all survive both the ordinary and
// the preview form.
TEST(PersonSnapRead, WrittenMessagesReadBack) {
  PersonHeader h = header_of("cam-1_x", 20);
  h.quiet = true;
  h.diem = 0;
  h.khung = Box{0, 0, 640, 480};
  EXPECT_EQ(PersonMsg::parse(h.to_json()), PersonMsg{PersonMsg::Header{h}});
  EXPECT_EQ(PersonMsg::parse(h.to_preview_json()), PersonMsg{PersonMsg::PreviewHeader{h}});
  const PersonPart p = part_of("cam-1_x", 19, "xyz");
  EXPECT_EQ(PersonMsg::parse(p.to_json()), PersonMsg{PersonMsg::Part{p}});
  EXPECT_EQ(PersonMsg::parse(p.to_preview_json()), PersonMsg{PersonMsg::PreviewPart{p}});
}

// The call that brings in the last missing piece, header or part, returns the snapshot, and the
// key leaves pending(), so the same key can start over.
TEST(PersonSnapAssembler, CompletesInAnyOrder) {
  SnapAssembler a;
  EXPECT_FALSE(a.header(1, header_of("s", 2), 0));
  EXPECT_FALSE(a.part(1, part_of("s", 1, "BB"), 0));
  const auto snap = a.part(1, part_of("s", 0, "A"), 0);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->image, "ABB");
  EXPECT_EQ(snap->header, header_of("s", 2));
  EXPECT_TRUE(a.pending().empty());

  EXPECT_FALSE(a.part(1, part_of("s", 0, "A"), 0));
  EXPECT_FALSE(a.part(1, part_of("s", 1, "BB"), 0));
  const auto late = a.header(1, header_of("s", 2), 0);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->image, "ABB");
  EXPECT_TRUE(a.pending().empty());

  // A whole picture, cut and sent back to front.
  const std::string whole = picture(204800);
  // Parts arrive from index 18 down to 1, then the header with n 19, and part 0 completes them, so
  // joining follows index, not arrival.
  const std::vector<std::string> texts = split_parts(whole);
  for (std::size_t k = texts.size(); k-- > 1;)
    EXPECT_FALSE(a.part(2, PersonPart{"big", static_cast<std::uint8_t>(k), texts[k]}, 0));
  EXPECT_FALSE(a.header(2, header_of("big", static_cast<std::uint8_t>(texts.size())), 0));
  const auto big = a.part(2, PersonPart{"big", 0, texts[0]}, 0);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->image, whole);
}

// Entries are keyed by device and id, so device 2's part is held apart and never fills device 1's
// picture.
TEST(PersonSnapAssembler, FamiliesShareTheKeyDevicesDoNot) {
  SnapAssembler a;
  EXPECT_FALSE(a.header(1, header_of("s", 1), 0));
  EXPECT_FALSE(a.part(2, part_of("s", 0, "other device"), 0));
  const auto snap = a.part(1, part_of("s", 0, "mine"), 0);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->image, "mine");
  EXPECT_EQ(a.pending().count({2, "s"}), 1u);
}

// A part whose index is not below the header's n drops the whole entry, whether it came before the
// header or after.
TEST(PersonSnapAssembler, IndexBeyondCountDropsThePicture) {
  SnapAssembler a;
  EXPECT_FALSE(a.part(1, part_of("s", 2, "C"), 0));
  EXPECT_FALSE(a.part(1, part_of("s", 0, "A"), 0));
  EXPECT_FALSE(a.header(1, header_of("s", 2), 0));
  EXPECT_TRUE(a.pending().empty());

  EXPECT_FALSE(a.header(1, header_of("s", 2), 0));
  EXPECT_FALSE(a.part(1, part_of("s", 2, "C"), 0));
  EXPECT_TRUE(a.pending().empty());

  // A later message of the key starts afresh.
  EXPECT_FALSE(a.part(1, part_of("s", 1, "B"), 0));
  EXPECT_EQ(a.pending().at({1, "s"}).parts.size(), 1u);
}

// A header with n 0 drops what was held, as does a part that fails to decode. A bad part for a key
// with nothing held creates no entry.
TEST(PersonSnapAssembler, CountZeroAndBadPartsDropThePicture) {
  SnapAssembler a;
  EXPECT_FALSE(a.part(1, part_of("s", 0, "A"), 0));
  EXPECT_FALSE(a.header(1, header_of("s", 0), 0));
  EXPECT_TRUE(a.pending().empty());

  EXPECT_FALSE(a.header(1, header_of("s", 2), 0));
  EXPECT_FALSE(a.part(1, PersonPart{"s", 0, "QQ"}, 0));  // unpadded
  EXPECT_TRUE(a.pending().empty());
  EXPECT_FALSE(a.part(1, PersonPart{"s", 0, ""}, 0));  // nothing to drop, nothing made
  EXPECT_TRUE(a.pending().empty());
}

// A resent index replaces the earlier part, and total counts decoded bytes held: 4 after two
// copies of "AAAA", then 2 once "AB" replaces them.
TEST(PersonSnapAssembler, ResentPartIsHeldOnce) {
  SnapAssembler a;
  EXPECT_FALSE(a.part(1, part_of("s", 0, "AAAA"), 0));
  EXPECT_FALSE(a.part(1, part_of("s", 0, "AAAA"), 0));
  EXPECT_EQ(a.pending().at({1, "s"}).total, 4u);
  EXPECT_FALSE(a.part(1, part_of("s", 0, "AB"), 0));
  EXPECT_EQ(a.pending().at({1, "s"}).total, 2u);
  const auto snap = a.header(1, header_of("s", 1), 0);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->image, "AB");
}

TEST(PersonSnapAssembler, ResendAtTheSizeLimitKeepsThePicture) {
  // Every part of a full-size picture is in before its header, and one is
  // sent again: the copy replaces the first, so the picture never counts
  // more than its own bytes and the header still completes it.
  const std::string whole = picture(204800);
  const std::vector<std::string> texts = split_parts(whole);
  SnapAssembler a;
  for (std::size_t k = 0; k < texts.size(); ++k)
    EXPECT_FALSE(a.part(1, PersonPart{"s", static_cast<std::uint8_t>(k), texts[k]}, 0));
  EXPECT_EQ(a.pending().at({1, "s"}).total, 204800u);
  // Replacing part 5 keeps total at 204800 instead of 215800, which would be over the limit and
  // drop the picture.
  EXPECT_FALSE(a.part(1, PersonPart{"s", 5, texts[5]}, 0));
  ASSERT_EQ(a.pending().count({1, "s"}), 1u);
  EXPECT_EQ(a.pending().at({1, "s"}).total, 204800u);
  const auto snap = a.header(1, header_of("s", static_cast<std::uint8_t>(texts.size())), 0);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->image, whole);
}

TEST(PersonSnapAssembler, TooManyBytesDropThePicture) {
  // Parts before the header are held whatever their index, but never more
  // than a picture's worth of bytes.
  const std::string full = picture(11000);
  SnapAssembler a;
  for (std::uint8_t k = 0; k < 18; ++k) EXPECT_FALSE(a.part(1, part_of("s", k, full), 0));
  EXPECT_FALSE(a.part(1, part_of("s", 18, picture(6800)), 0));
  EXPECT_EQ(a.pending().at({1, "s"}).total, 204800u);
  // 204800 bytes are held; one more byte would make 204801, past the limit, so the entry goes.
  EXPECT_FALSE(a.part(1, part_of("s", 19, "x"), 0));
  EXPECT_TRUE(a.pending().empty());
}

// A device holds at most four pictures. Device 1's fifth id evicts s10, its earliest, while device
// 9's entry, started at the same time, stays.
TEST(PersonSnapAssembler, FifthPictureEvictsTheOldest) {
  SnapAssembler a;
  a.part(9, part_of("other", 0, "x"), 10);
  for (std::uint64_t t = 10; t < 14; ++t) a.part(1, part_of("s" + std::to_string(t), 0, "x"), t);
  a.part(1, part_of("s14", 0, "x"), 14);
  EXPECT_EQ(a.pending().count({1, "s10"}), 0u);
  for (const char* id : {"s11", "s12", "s13", "s14"}) EXPECT_EQ(a.pending().count({1, id}), 1u) << id;
  EXPECT_EQ(a.pending().count({9, "other"}), 1u);

  // Started at the same time: the smaller id goes first.
  SnapAssembler same;
  // d, b, c and e all start at 20, so adding a at 21 evicts b, the smallest id among the oldest.
  for (const char* id : {"d", "b", "c", "e"}) same.part(1, part_of(id, 0, "x"), 20);
  same.part(1, part_of("a", 0, "x"), 21);
  EXPECT_EQ(same.pending().count({1, "b"}), 0u);
  EXPECT_EQ(same.pending().size(), 4u);
  // A message for a held key makes nothing new and evicts nothing.
  same.header(1, header_of("a", 2), 22);
  EXPECT_EQ(same.pending().size(), 4u);
}

// An entry is removed once the time given reaches first_seen + 30: the one from 100 stays at 129
// and goes at 130.
TEST(PersonSnapAssembler, ExpiresThirtySecondsAfterFirstMessage) {
  SnapAssembler a;
  a.part(1, part_of("s", 0, "x"), 100);
  a.part(1, part_of("s", 1, "y"), 125);  // does not refresh the time
  a.expire(90);
  EXPECT_EQ(a.pending().size(), 1u);
  a.expire(129);
  EXPECT_EQ(a.pending().size(), 1u);
  EXPECT_EQ(a.pending().at({1, "s"}).first_seen, 100u);
  a.header(2, header_of("t", 1), 130);  // any call expires, for any device
  EXPECT_EQ(a.pending().count({1, "s"}), 0u);
  EXPECT_EQ(a.pending().count({2, "t"}), 1u);
}

}  // namespace
